/*
 * Starts child programs through posix_spawn and collects their exit. SpawnSetup gathers the file
 * actions and attributes, and SpawnProcess calls it in a fixed order: streams 0 to 2, then closing
 * the rest, then signals and the process group, and only then the spawn. Any failed setup call
 * skips every later one, and the spawn reports that first error. ReapIfEnded polls with waitpid,
 * and ReapWhenEnded falls back to a detached thread that blocks until the child ends.
 */
#include "platform/process/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process/os_error.h"

extern char** environ;

namespace korvane {
namespace {

// The file actions and attributes of one start, freed on every way out. After the first
// call that fails, nothing more is done and its error is kept.
class SpawnSetup {
 public:
  // When the actions fail to initialise, the attributes are never initialised, and both Ready
  // flags stay false, so the destructor destroys only what was set up.
  SpawnSetup() {
    actionsReady_ = Step([&] { return posix_spawn_file_actions_init(&actions_); });
    attributesReady_ = Step([&] { return posix_spawnattr_init(&attributes_); });
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void Stream(int target, const ChildStream& stream) {
    if (stream.kind == ChildStream::Kind::DevNull)
      Step([&] {
        // Standard input gets /dev/null for reading, and output and error get it for writing. Keep
        // adds no action, so the child inherits our descriptor.
        return posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
      });
    else if (stream.kind == ChildStream::Kind::Descriptor)
      Step([&] { return posix_spawn_file_actions_adddup2(&actions_, stream.fd, target); });
  }

  void CloseTheRest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // This must come after the dup2 actions, because file actions run in order: a source
    // descriptor above 2 is first copied onto 0 to 2 and only then closed with the rest. Older
    // glibc gets no such action.
    Step([&] { return posix_spawn_file_actions_addclosefrom_np(&actions_, 3); });
#endif
  }

  void Signals(bool ownProcessGroup) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // SETSIGDEF with the full set resets every signal to its default. Without SETPGROUP the group
    // id set below is ignored.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
    Step([&] { return posix_spawnattr_setsigmask(&attributes_, &none); });
    Step([&] { return posix_spawnattr_setsigdefault(&attributes_, &all); });
    Step([&] { return posix_spawnattr_setpgroup(&attributes_, 0); });  // 0: the child's own id
    Step([&] { return posix_spawnattr_setflags(&attributes_, flags); });
  }

  // 0, or the error number of the first call that failed.
  int Spawn(pid_t* child, const std::string& program, char* const argv[]) {
    // This is skipped when an earlier step failed; rc_ then keeps that error and `child` stays -1.
    Step([&] { return ::posix_spawn(child, program.c_str(), &actions_, &attributes_, argv, environ); });
    return rc_;
  }

 private:
  template <class Call>
  bool Step(const Call& call) {
    // rc_ keeps the first nonzero return, and later calls never run.
    if (rc_ == 0) rc_ = call();
    return rc_ == 0;
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actionsReady_ = false, attributesReady_ = false;
  int rc_ = 0;
};

}  // namespace

Result<ProcessId> SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                               const SpawnOptions& options) {
  SpawnSetup setup;
  setup.Stream(0, options.input);
  setup.Stream(1, options.output);
  setup.Stream(2, options.error);
  setup.CloseTheRest();
  setup.Signals(options.ownProcessGroup);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn needs a null-terminated array; the pointers refer to the caller's strings, which
  // outlive the call.
  args.push_back(nullptr);
  pid_t child = -1;
  if (const int rc = setup.Spawn(&child, program, args.data()); rc != 0) return SystemFailure(program, rc);
  return child;
}

bool ReapIfEnded(ProcessId child) {
  int status = 0;
  pid_t done;
  do {
    // The call returns 0 while the child runs, its pid once reaped, and -1 (for example ECHILD)
    // when it is not ours to wait for; both of the last two count as ended.
    done = ::waitpid(child, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  return done != 0;
}

void ReapWhenEnded(ProcessId child) {
  if (ReapIfEnded(child)) return;
  // The thread captures the pid by value and is detached, so nothing joins it; it retries after
  // EINTR.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void LetTheSystemReapChildren() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, nullptr);
}

void EndProcessAfter(int seconds) {
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(static_cast<unsigned>(seconds));
}

ProcessId CurrentProcessId() { return ::getpid(); }

std::string RunningProgramPath() {
  char path[4096];
  // readlink writes no terminator, so the string is built from the returned length; a failure (-1)
  // gives an empty string.
  const ssize_t n = ::readlink(RunningImagePath, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace korvane
