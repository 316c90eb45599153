#pragma once

// The test variant's registered messages and WM_COPYDATA tags, shared by
// the variant (player/app/test_program_hooks.cpp) and its test client.

#include <windows.h>

// Writes the next presented frame as "frame.bmp" beside the executable.
inline constexpr wchar_t kTestDumpFrameMessage[] = L"DEVUrorovTestDumpFrame";
// wParam: a window, answered with a WM_COPYDATA of kTestReportTag.
inline constexpr wchar_t kTestReportMessage[] = L"DEVUrorovTestReport";
// wParam: milliseconds the shell's clock moves on.
inline constexpr wchar_t kTestAdvanceClockMessage[] = L"DEVUrorovTestAdvanceClock";

// dwData of the state report (JSON, UTF-8, null-terminated).
inline constexpr ULONG_PTR kTestReportTag = 0x44565452;  // "DVTR"
// dwData of a WM_COPYDATA to the variant holding a menu entry id to run.
inline constexpr ULONG_PTR kTestMenuCommandTag = 0x4456544D;  // "DVTM"
