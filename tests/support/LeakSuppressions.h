// Leaks the leak sanitizer is told to pass over: other people's code, on error paths the tests
// take on purpose. Included by each test program's main() file only (the sanitizer runtime
// looks the function up once per program).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    // minizip 1.1: when zipOpenNewFileInZip4_64 cannot write an entry's local header (a full
    // disk), it returns without freeing the central-directory header it allocated for that
    // entry, and nothing outside the library can free it (99 bytes per failed support file).
    return "leak:zipOpenNewFileInZip4_64\n";
}
#endif
