// The narrator beside the playing film through the libVLC stand-in: it keeps
// in step after seeks, pauses with the film and its temporary file is gone
// after the stop.

#include "standins/vlc/dll/tests/narrator_pair.h"

#include <gtest/gtest.h>

namespace {

using narrator_standin::NarratorPair;

class NarratorStandin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pair_.Open(DEVUROROV_VLC_MEDIA)); }
    void TearDown() override { pair_.Close(); }
    NarratorPair pair_;
};

TEST_F(NarratorStandin, KeepsInStepAfterSeeksPausesWithTheFilmAndRemovesItsTemporaryFile) {
    // The narration lasts 3 s: seeks stay inside it.
    for (int64_t target : {2000, 500, 1500}) {
        SCOPED_TRACE(target);
        const int64_t step = pair_.SeekAndTimeKeepingStep(target, 300, 1500);
        EXPECT_GE(step, 0) << "drift after 1.5 s: " << pair_.Drift() << " ms";
    }

    vlc_lib::SetPause(pair_.film(), true);
    EXPECT_TRUE(pair_.PumpUntil(
        [&] { return vlc_lib::GetState(pair_.presenter().NarratorPlayer()) == libvlc_Paused; }, 1500));
    vlc_lib::SetPause(pair_.film(), false);
    EXPECT_TRUE(pair_.PumpUntil(
        [&] { return vlc_lib::GetState(pair_.presenter().NarratorPlayer()) == libvlc_Playing; }, 1500));

    ASSERT_NE(GetFileAttributesW(pair_.narration().c_str()), INVALID_FILE_ATTRIBUTES);
    pair_.presenter().StopNarration();
    EXPECT_EQ(pair_.presenter().NarratorPlayer(), nullptr);
    EXPECT_EQ(GetFileAttributesW(pair_.narration().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the temporary narration survived its stop";
}

}  // namespace
