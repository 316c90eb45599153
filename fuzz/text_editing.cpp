// Clipboard text pasted into an edit box among keys, typed units and caret
// clicks, over any bytes: each step is one byte of kind and two of value;
// pasted text is a run of UTF-16 units, unpaired surrogates included.

#include "fuzz/support/forms.h"
#include "ui/fmx/keyboard_input.h"
#include "ui/fmx/layout.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/scene.h"
#include "ui/fmx/text_editing.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_support::fmx::FakeServices services;
    // The form is loaded anew for each input, so text, caret and focus left by one input cannot
    // affect the next; only the form's source text is kept.
    const ui::fmx::ScenePtr scene =
        fuzz_support::LoadForm(services, fuzz_support::RepositoryFile("fuzz/corpus/form_loader/edit.fmx"), "FormEdit");
    if (!scene) std::abort();
    ui::fmx::set_scene_viewport(scene.get(), 300, 60, 1);
    FuzzedDataProvider in(data, size);
    ui::fmx::focus_node(scene.get(), in.ConsumeBool() ? "EditPassword" : "EditUrl");
    while (in.remaining_bytes() > 0) {
        const uint8_t kind = in.ConsumeIntegral<uint8_t>();
        const uint16_t value = in.ConsumeIntegral<uint16_t>();
        // The same byte picks the action and carries its flags in bits 0x10 and 0x20: 0x33 is 51,
        // so 51 % 5 = 1 sends a key with both set.
        switch (kind % 5) {
        case 0: {
            std::wstring text;
            // A paste has at most 63 units and stops early when the input runs out; a value of 64
            // pastes empty text.
            for (size_t n = value % 64; n > 0 && in.remaining_bytes() > 0; --n) {
                text += static_cast<wchar_t>(in.ConsumeIntegral<uint16_t>());
            }
            ui::fmx::paste_text(scene.get(), text);
            break;
        }
        case 1:
            ui::fmx::on_key_down(scene.get(), static_cast<ui::fmx::KeyCode>(value % 13), kind & 0x10, kind & 0x20);
            break;
        case 2:
            ui::fmx::on_char(scene.get(), value);
            break;
        case 3:
            // Focus is read again at each step, so the click goes to the node that holds it now,
            // and does nothing if none does.
            if (ui::fmx::detail::Node* edit = scene->focused) {
                // Positions run from -50 (value 0) to 349 (value 399), so they include negative
                // ones and ones past the viewport's 300.
                ui::fmx::detail::edit_place_caret(*scene, *edit, kind & 0x10, static_cast<float>(value % 400) - 50);
            }
            break;
        default:
            if (ui::fmx::detail::Node* edit = scene->focused) {
                ui::fmx::detail::copy_selection(*scene, *edit, kind & 0x10);
            }
            break;
        }
    }
    if (ui::fmx::detail::Node* edit = scene->focused) (void)ui::fmx::detail::display_text(*edit);
    return 0;
}
