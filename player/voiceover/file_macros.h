// No include guard: every inclusion undefines the macros again.

// <windows.h> with UNICODE turns DeleteFile and CopyFile into DeleteFileW
// and CopyFileW; the voice-over's interfaces keep the plain member names in
// every file. Include <windows.h> before the voice-over headers.

#ifdef DeleteFile
#undef DeleteFile
#endif
#ifdef CopyFile
#undef CopyFile
#endif
