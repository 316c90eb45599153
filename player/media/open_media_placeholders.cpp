// Stand-ins for calls that opening media makes into parts still to come,
// each marked with what replaces it.

#include "player/media/open_url_dialog.h"

// Placeholder: the Open-URL dialog replaces this; until then it cancels.
OpenUrlDialogResult RunOpenUrlDialog(render_context*, std::vector<std::wstring>*) { return {}; }
