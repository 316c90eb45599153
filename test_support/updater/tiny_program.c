/* A tiny program for the updater's tests: a PE with or without a version
   resource that ends at once (exit code from TINY_EXIT_CODE, default 0). */
#ifndef TINY_EXIT_CODE
#define TINY_EXIT_CODE 0
#endif

int main(void) { return TINY_EXIT_CODE; }
