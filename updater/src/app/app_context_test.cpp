/*
 * Compares the built context with fixed values and reads the real stack limits from inside the
 * one-shot thread. The page files come from the running program's resources, so the test program
 * has to contain them too.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "updater/src/app/app_context.h"

namespace app {
namespace {

TEST(AppContext, CarriesTheConfigurationAndTheFourIdlePageFiles) {
    core::Result<AppContext> context = generated_context();
    ASSERT_TRUE(context) << context.error().text();
    EXPECT_EQ(context->product_name, "RUZUpdate");
    EXPECT_EQ(context->version, "10.0.4");
    EXPECT_EQ(context->description, "DEVUrorov Update");
    EXPECT_EQ(context->package_name, "zelupdate");
    // Asserted rather than expected, because the indexing below relies on four entries.
    ASSERT_EQ(context->files.size(), 4u);
    EXPECT_EQ(context->files[0].path, "/index.html");
    EXPECT_NE(context->files[0].bytes.find("lang=\"pl\""), std::string_view::npos);
    EXPECT_NE(context->files[0].bytes.find("Program działa w tle i wyświetla okno tylko wtedy, gdy serwer ma nową informację."),
              std::string_view::npos);
    EXPECT_EQ(context->files[1].path, "/main.js");
    EXPECT_NE(context->files[1].bytes.find("\"dark\""), std::string_view::npos);
    EXPECT_EQ(context->files[2].path, "/style.css");
    EXPECT_NE(context->files[2].bytes.find("#111419"), std::string_view::npos);
    EXPECT_EQ(context->files[3].path, "/zelupdate-icon.png");
    const std::string_view png = context->files[3].bytes;
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR: 128 x 128, 8 bits, RGBA.
    EXPECT_EQ(png.substr(16, 8), std::string_view("\0\0\0\x80\0\0\0\x80", 8));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
}

TEST(AppContext, TheOneShotThreadHasAnEightMebibyteStack) {
    ULONG_PTR low = 0, high = 0;
    DWORD thread = 0;
    // The lambda can write to locals by reference because the call returns only after the thread
    // has ended.
    ASSERT_TRUE(run_on_large_stack([&] {
        GetCurrentThreadStackLimits(&low, &high);
        thread = GetCurrentThreadId();
    }));
    EXPECT_NE(thread, GetCurrentThreadId());
    EXPECT_GE(high - low, 8u << 20);
}

}  // namespace
}  // namespace app
