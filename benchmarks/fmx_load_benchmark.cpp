// Loads and frees a generated form of 2,000 controls and 50 small PNG
// images with the Windows toolkit services, and reads the same file's bytes
// alone for comparison:
//   fmx_load_benchmark <folder>  ->  "<read ms> <load and free ms> <controls> <images>"
#include "test_support/fmx/png_fixtures.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/windows/windows_services.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// 100 panels with 19 controls each make 100 * 20 = 2000; the form root and the image list are not
// counted.
constexpr int kPanels = 100;
constexpr int kControlsPerPanel = 19;  // with the panels: 2,000 controls
constexpr int kListImages = 40;
constexpr int kButtonImages = 10;

// Two upper-case digits per byte, high half first, as binary properties are written in a text
// form: the byte 0xAF becomes "AF".
std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 15]);
    }
    return hex;
}

// Builds the form in memory as text: the panels with their controls, then the image list, all
// inside the one root object. The same PNG serves for all 50 images. The buttons name ImageList1
// before it appears in the text, so the loader meets references to an object that comes later.
std::string MakeForm() {
    const std::string png = Hex(test_support::fmx::kPngIcon16, sizeof(test_support::fmx::kPngIcon16));
    std::string form = "object FormMain: TFormMain\n  ClientHeight = 720\n  ClientWidth = 1280\n";
    int button_images = 0;
    for (int p = 0; p < kPanels; ++p) {
        form += "  object Panel" + std::to_string(p) + ": TRectangle\n    Align = Top\n"
                "    Size.Width = 1280.000000000000000000\n    Size.Height = 40.000000000000000000\n"
                "    Fill.Color = xFF202020\n";
        for (int c = 0; c < kControlsPerPanel; ++c) {
            const std::string name = "Control" + std::to_string(p) + "_" + std::to_string(c);
            // Over 19 controls this gives five labels, five buttons, five combo boxes and four
            // layouts per panel.
            switch (c % 4) {
            case 0:
                // The caption holds non-ASCII text in both spellings: a character code outside the
                // quotes, #322, and raw UTF-8 bytes inside them.
                form += "    object " + name + ": TLabel\n      Position.X = " + std::to_string(c * 60) +
                        ".000000000000000000\n      Text = 'Etykieta '#322'"
                        "\xC4\x85\xC4\x99'\n      TextSettings.FontColor = claWhite\n    end\n";
                break;
            case 1:
                form += "    object " + name + ": TSpeedButton\n      Images = FormMain.ImageList1\n"
                        "      ImageIndex = " + std::to_string(c % kListImages) + "\n      Hint = 'Przycisk'\n";
                // c == 1 is the first button of a panel, so panels 0 to 9 get one image of their
                // own each and the later panels none.
                if (button_images < kButtonImages && c == 1) {
                    form += "      ImageUp.PNG = {\n        " + png + "}\n";
                    ++button_images;
                }
                form += "    end\n";
                break;
            case 2:
                form += "    object " + name + ": TComboBox\n      Items.Strings = (\n        'Jeden'\n"
                        "        'Dwa')\n      ItemIndex = 0\n    end\n";
                break;
            default:
                form += "    object " + name + ": TLayout\n      Anchors = [akRight, akTop]\n"
                        "      Margins.Left = 4.000000000000000000\n    end\n";
                break;
            }
        }
        form += "  end\n";
    }
    form += "  object ImageList1: TImageList\n    Source = <\n";
    for (int i = 0; i < kListImages; ++i) {
        form += "      item\n        MultiResBitmap = <\n          item\n            PNG = {\n              " + png +
                "}\n          end>\n        Name = 'icon" + std::to_string(i) + "'\n      end";
        // Only the last item adds the ">" that closes the Source collection opened above.
        form += i + 1 < kListImages ? "\n" : ">\n";
    }
    // The first "end" closes the image list, the second the form.
    form += "  end\nend\n";
    return form;
}

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER stop, LARGE_INTEGER frequency) {
    return 1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fmx_load_benchmark <folder>\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\Benchmark.fmx";
    const std::string form = MakeForm();
    // CREATE_ALWAYS replaces a file of that name. The share mode of 0 keeps others from opening it
    // while this handle is open, so it is closed before the first read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A write of fewer bytes than the form has counts as a failure too, as a cut-off form would
    // give a wrong figure.
    const bool saved = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, form.data(), static_cast<DWORD>(form.size()), &written, nullptr) &&
                       written == form.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!saved) {
        std::fprintf(stderr, "cannot write the form\n");
        return 1;
    }

    ui::fmx::windows::WindowsServices* services = ui::fmx::windows::get_services();
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    double best_read = 1e9;
    double best_load = 1e9;
    size_t images = 0;
    for (int round = 0; round < 8; ++round) {
        // A new string each round, so every read has to allocate its buffer again, as the load
        // does.
        std::string bytes;
        QueryPerformanceCounter(&start);
        const bool read = services->read_file(path, &bytes);
        QueryPerformanceCounter(&stop);
        if (!read) return 1;
        best_read = std::min(best_read, Milliseconds(start, stop, frequency));

        QueryPerformanceCounter(&start);
        // The load reads the file itself, so its time includes a read like the one measured above.
        ui::fmx::ScenePtr scene = ui::fmx::load_scene(services, path, "FormMain", 1280, 720);
        if (!scene) {
            std::fprintf(stderr, "the form did not load\n");
            return 1;
        }
        // Counted while the scene still exists; a scene without the list gives 0.
        images = scene->image_lists.count("ImageList1") ? scene->image_lists.at("ImageList1").size() : 0;
        // Freed before the clock stops, since the figure covers loading and freeing.
        scene.reset();
        QueryPerformanceCounter(&stop);
        // The first round also creates the imaging factory.
        if (round > 0) best_load = std::min(best_load, Milliseconds(start, stop, frequency));
    }
    DeleteFileW(path.c_str());
    // The control count is computed from the constants. Of the images, the 40 in the list are
    // counted in the loaded scene and the 10 on buttons are added as a constant.
    std::printf("%.3f %.3f %d %zu\n", best_read, best_load, kPanels * (kControlsPerPanel + 1),
                images + kButtonImages);
    return 0;
}
