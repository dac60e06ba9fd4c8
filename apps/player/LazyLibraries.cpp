// The resolver behind the player's lazily loaded libraries (see scripts/lazy-stubs.sh): the
// first call of a library's function opens the library and points every stub of it at the
// real function. Libraries for drawing, sound, web transfers, fonts, archives and the like
// thus cost nothing at start when a run never uses them.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Laid out by the generated assembly: five quad words per library.
struct LazyLibrary {
    const char* soname;
    const char* const* names;
    void** table;
    std::size_t count;
    void* handle;
};

std::recursive_mutex g_Opening; // a library's constructors may call into another one

[[noreturn]] void CannotLoad(const char* what, const char* name) {
    // As the dynamic loader does for a library missing at start: there is no way on.
    const char* why = dlerror();
    std::fprintf(stderr, "velmor-player: cannot load %s %s: %s\n", what, name, why ? why : "not found");
    std::abort();
}

} // namespace

extern "C" void* velmor_lazy_resolve(LazyLibrary* library, std::size_t index) {
    std::lock_guard lock(g_Opening);
    if (!library->handle) {
        void* handle = dlopen(library->soname, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) CannotLoad("the library", library->soname);
        for (std::size_t i = 0; i < library->count; ++i) {
            void* fn = dlsym(handle, library->names[i]);
            if (!fn) CannotLoad("the function", library->names[i]);
            __atomic_store_n(&library->table[i], fn, __ATOMIC_RELEASE);
        }
        library->handle = handle;
    }
    return library->table[index];
}
