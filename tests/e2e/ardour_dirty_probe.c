/* Loaded into Ardour's headless session host with LD_PRELOAD, this stands in for
 * ARDOUR::Session::set_dirty() and prints "session marked modified" each time a call actually
 * marks the session modified (Ardour ignores the calls made while a session loads). The flag word's
 * offset is read from the first instruction of Ardour's own function; where that instruction is
 * not the expected load, it prints "probe unknown" and the caller cannot tell. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

static void say (const char* line)
{
    (void) !write (STDOUT_FILENO, line, strlen (line));
}

void _ZN6ARDOUR7Session9set_dirtyEv (void* session)
{
    void (*real) (void*) = (void (*) (void*)) dlsym (RTLD_NEXT, "_ZN6ARDOUR7Session9set_dirtyEv");
    const unsigned char* code = (const unsigned char*) real;
    /* mov disp32(%rdi),%eax */
    if (code[0] != 0x8b || code[1] != 0x87)
    {
        say ("probe unknown\n");
        real (session);
        return;
    }
    int32_t offset;
    memcpy (&offset, code + 2, sizeof offset);
    uint32_t before, after;
    memcpy (&before, (const char*) session + offset, sizeof before);
    real (session);
    memcpy (&after, (const char*) session + offset, sizeof after);
    if (! (before & 1u) && (after & 1u))
        say ("session marked modified\n");
}
