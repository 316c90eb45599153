#pragma once

// The OpenSubtitles service client.

namespace opensubtitles {

// A search or download of the OpenSubtitles worker runs (read atomically).
// Placeholder: false; replaced by the worker queue's busy flag.
bool IsBusy();

}  // namespace opensubtitles
