// The programs a fuzz target starts (a solver program, or whatever an input
// names as one) are not built with AddressSanitizer, yet they inherit the
// address-space limit of the target, which must allow the terabytes the
// sanitizer reserves. With FUZZ_CHILD_MEMORY_MB set (fuzz/run sets it to its
// memory limit), each gets that many megabytes of address space instead.
// Every program the library starts goes through execve, which this
// definition stands in for in the target; the limit is set in the started
// process, just before its program replaces it.

#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Execve = int (*)(const char*, char* const[], char* const[]);

// Both are found before any program is started: the started process shares
// the target's memory until its program replaces it (vfork), and may only
// make system calls.
const Execve systemExecve = reinterpret_cast<Execve>(::dlsym(RTLD_NEXT, "execve"));

rlim_t childAddressSpace() {
  const char* text = std::getenv("FUZZ_CHILD_MEMORY_MB");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const unsigned long long mb = std::strtoull(text, &end, 10);
  if (*end != '\0' || mb == 0 || mb > (RLIM_INFINITY >> 20)) return 0;
  return static_cast<rlim_t>(mb) << 20;
}

const rlim_t childBytes = childAddressSpace();

}  // namespace

extern "C" int execve(const char* path, char* const argv[], char* const envp[]) {
  if (childBytes != 0) {
    const rlimit limit{childBytes, childBytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return -1;
  }
  if (systemExecve == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return systemExecve(path, argv, envp);
}
