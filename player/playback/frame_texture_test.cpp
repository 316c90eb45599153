/*
 * Checks the shared video frame on two Direct3D 11 devices, one drawing and one reading back. The
 * fixture makes a frame of 16 by 8 pixels for each test, and its tests run once for either way of
 * sharing, so both have to keep the same handshake. A last test without the fixture covers calls
 * that must fail.
 */
#include "player/playback/frame_texture.h"
#include "test_support/d3d11_pixels.h"

#include "player/state/renderer_state.h"

#include <dxgi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

using Device = test_support::TestDevice;

// Reads the pixel at (x, y) of a texture on `device`.
uint32_t ReadPixel(const Device& device, ID3D11Texture2D* texture, uint32_t x, uint32_t y) {
    return test_support::ReadTexturePixel(device.device, device.context, texture, x, y);
}

class FrameTextureTest : public ::testing::TestWithParam<frame_texture::Sharing> {
protected:
    // When one of these assertions fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        ASSERT_NE(render.device, nullptr);
        ASSERT_NE(decode.device, nullptr);
        ASSERT_TRUE(frame_texture::CreateVideoFrame(render.device, decode.device, DXGI_FORMAT_R8G8B8A8_UNORM, 16,
                                                    8, GetParam(), &frame));
    }
    void TearDown() override { frame_texture::ReleaseVideoFrame(&frame); }

    // The decode side draws one colour and hands the picture over.
    HRESULT DrawOnDecodeSide(const float (&colour)[4]) {
        // Compared with S_OK because WAIT_TIMEOUT is a positive number that FAILED would take for
        // success.
        if (frame.decode_mutex->AcquireSync(0, 1000) != S_OK) return E_FAIL;
        decode.context->ClearRenderTargetView(frame.decode_target, colour);
        // In the copying form this result also reports whether the picture reached memory.
        return frame.decode_mutex->ReleaseSync(0);
    }

    Device render;
    Device decode;
    VideoFrameTexture frame;
};

TEST_P(FrameTextureTest, FillsEveryFieldOfTheRecord) {
    EXPECT_NE(frame.decode_texture, nullptr);
    EXPECT_NE(frame.decode_target, nullptr);
    EXPECT_NE(frame.render_texture, nullptr);
    EXPECT_NE(frame.render_view, nullptr);
    EXPECT_NE(frame.decode_mutex, nullptr);
    EXPECT_NE(frame.render_mutex, nullptr);
    EXPECT_EQ(frame.width, 16u);
    EXPECT_EQ(frame.height, 8u);
    // The handle exists exactly when the platform shares the texture itself.
    IDXGIKeyedMutex* native = nullptr;
    // The copying form creates its textures without sharing flags, so they offer no keyed mutex
    // themselves. That tells the two forms apart.
    const bool has_native =
        SUCCEEDED(frame.render_texture->QueryInterface(__uuidof(IDXGIKeyedMutex), reinterpret_cast<void**>(&native)));
    if (native) native->Release();
    EXPECT_EQ(frame.shared_handle != nullptr, has_native);

    frame_texture::ReleaseVideoFrame(&frame);
    const VideoFrameTexture empty;
    // Comparing the whole record also finds a field that the release forgot to reset.
    EXPECT_EQ(std::memcmp(&frame, &empty, sizeof frame), 0);
    frame_texture::ReleaseVideoFrame(&frame);  // again: nothing to do
}

TEST_P(FrameTextureTest, APictureReleasedByTheDecodeSideIsSeenByTheRenderSide) {
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(DrawOnDecodeSide(red), S_OK);
    // No wait is needed: the decode side has already released, so a time-out of 0 must succeed.
    ASSERT_EQ(frame.render_mutex->AcquireSync(0, 0), S_OK);
    // The bytes lie in memory as R, G, B, A. Red is FF 00 00 FF, which a little-endian read turns
    // into 0xFF0000FF; the blue below becomes 0xFFFF0000.
    EXPECT_EQ(ReadPixel(render, frame.render_texture, 0, 0), 0xFF0000FFu);
    // The last pixel of the 16 by 8 picture shows that all rows and columns arrived.
    EXPECT_EQ(ReadPixel(render, frame.render_texture, 15, 7), 0xFF0000FFu);
    ASSERT_EQ(frame.render_mutex->ReleaseSync(0), S_OK);

    // The next picture replaces it.
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_EQ(DrawOnDecodeSide(blue), S_OK);
    ASSERT_EQ(frame.render_mutex->AcquireSync(0, 0), S_OK);
    EXPECT_EQ(ReadPixel(render, frame.render_texture, 8, 4), 0xFFFF0000u);
    EXPECT_EQ(frame.render_mutex->ReleaseSync(0), S_OK);
}

TEST_P(FrameTextureTest, TheKeyedMutexIsOneLockBetweenTheTwoSides) {
    ASSERT_EQ(frame.render_mutex->AcquireSync(0, 0), S_OK);
    // The key matches, but the render side holds the lock.
    EXPECT_EQ(frame.decode_mutex->AcquireSync(0, 0), static_cast<HRESULT>(WAIT_TIMEOUT));
    EXPECT_EQ(frame.decode_mutex->AcquireSync(0, 30), static_cast<HRESULT>(WAIT_TIMEOUT));
    EXPECT_NE(frame.decode_mutex->ReleaseSync(0), S_OK);  // not held by this side

    // A waiting side gets the lock as soon as the other releases it.
    HRESULT waited = E_FAIL;
    std::thread decode_thread([&] { waited = frame.decode_mutex->AcquireSync(0, 5000); });
    // Gives the thread time to start waiting. If it starts later it finds the lock free, and the
    // result is the same.
    Sleep(20);
    ASSERT_EQ(frame.render_mutex->ReleaseSync(0), S_OK);
    decode_thread.join();
    // Read only after the join, so the thread has finished writing it.
    EXPECT_EQ(waited, S_OK);
    // The decode side now holds the lock, so the render side is the one shut out.
    EXPECT_EQ(frame.render_mutex->AcquireSync(0, 0), static_cast<HRESULT>(WAIT_TIMEOUT));
    EXPECT_EQ(frame.decode_mutex->ReleaseSync(0), S_OK);

    // A release with another key is waited for with that key only.
    ASSERT_EQ(frame.decode_mutex->AcquireSync(0, 0), S_OK);
    ASSERT_EQ(frame.decode_mutex->ReleaseSync(1), S_OK);
    // Nobody holds the lock here; only the key is wrong.
    EXPECT_EQ(frame.render_mutex->AcquireSync(0, 0), static_cast<HRESULT>(WAIT_TIMEOUT));
    ASSERT_EQ(frame.render_mutex->AcquireSync(1, 0), S_OK);
    // Goes back to key 0, the one a new texture starts with.
    EXPECT_EQ(frame.render_mutex->ReleaseSync(0), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Sharing, FrameTextureTest,
                         ::testing::Values(frame_texture::Sharing::Automatic, frame_texture::Sharing::Copy),
                         [](const auto& info) {
                             // Becomes the end of the test name, so a failure shows which form was
                             // in use.
                             return info.param == frame_texture::Sharing::Copy ? "Copy" : "Automatic";
                         });

TEST(FrameTexture, FailsCleanlyWithoutDevicesOrWithAnImpossibleSize) {
    Device device;
    ASSERT_NE(device.device, nullptr);
    VideoFrameTexture frame;
    EXPECT_FALSE(frame_texture::CreateVideoFrame(nullptr, device.device, DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8,
                                                 frame_texture::Sharing::Automatic, &frame));
    // A width of 0 has to fail twice, as Automatic goes on to the copying form after the shared
    // one.
    EXPECT_FALSE(frame_texture::CreateVideoFrame(device.device, device.device, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8,
                                                 frame_texture::Sharing::Automatic, &frame));
    const VideoFrameTexture empty;
    EXPECT_EQ(std::memcmp(&frame, &empty, sizeof frame), 0);
}

}  // namespace
