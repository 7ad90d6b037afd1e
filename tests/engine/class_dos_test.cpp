// The console runner with real child programs. Fixture programs are small /bin/sh
// scripts that the tests write; the runner starts /bin/sh as it would any program.
#include "console/engine/class_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

// Records what a runner reports.
struct Capture {
  QStringList pieces;
  QStringList messages;
  explicit Capture(ClassDos& dos) {
    QObject::connect(&dos, &ClassDos::ReceiveOutputs, [this](const QString& p) { pieces << p; });
    QObject::connect(&dos, &ClassDos::CriticalMessage, [this](const QString& m) { messages << m; });
  }
  QString Joined() const { return pieces.join(QString()); }
};

// Lets events run until `done` holds, for at most about 20 s: a bound, not a timing.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    QCoreApplication::processEvents();
    ::usleep(10000);
  }
  return done();
}

// No process of the group is left, zombies included (kill(-group, 0) fails with ESRCH).
bool GroupGone(qint64 group) { return ::kill(-static_cast<pid_t>(group), 0) != 0 && errno == ESRCH; }

bool ProcessGone(qint64 pid) { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

// The state letter of /proc/PID/stat ('R', 'S', 'Z', ...); 0 when the process is gone.
char ProcessStateLetter(qint64 pid) {
  std::string stat;
  try {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return 0;  // the process ended between the open and the read
  }
  const std::size_t paren = stat.rfind(") ");
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

class ClassDosTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  bool stop = false;  // the process-wide flag, one per test here

  QString Path(const QString& name) const { return dir.filePath(name); }

  QString Write(const QString& name, const std::string& bytes) {
    const QString path = Path(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
  }

  // A script that waits (bounded) for a file to appear, then says whether it did.
  QString WaitForGoScript() {
    return Write("wait-for-go.sh",
                 "[ -n \"$2\" ] && echo \"$2\"\n"
                 "n=0; while [ ! -e \"$1\" ] && [ $n -lt 2000 ]; do sleep 0.01; n=$((n+1)); done\n"
                 "if [ -e \"$1\" ]; then echo go; else echo gave-up; fi\n");
  }
};

// Printable lines, different for each seed.
std::string Text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += (out.size() % 73 == 72) ? '\n' : static_cast<char>('!' + random() % 94);
  return out;
}

TEST_F(ClassDosTest, CommandWithoutOutputGivesOneEmptyPiece) {
  for (const char* line : {"/bin/true", "true", "/bin/cat"}) {  // cat reads /dev/null
    ClassDos dos(stop);
    Capture got(dos);
    EXPECT_EQ(dos.ExecuteCommand(QString::fromLatin1(line)), QString()) << line;
    EXPECT_EQ(got.pieces, QStringList{QString()}) << line;
    EXPECT_TRUE(got.messages.isEmpty()) << line;
    EXPECT_EQ(dos.Outputs(), QString()) << line;
  }
}

TEST_F(ClassDosTest, OutputArrivesWholeAndInOrderInPiecesOfAtMost256Bytes) {
  for (std::size_t size : {std::size_t{600}, std::size_t{1} << 20, std::size_t{5} << 20}) {
    const std::string content = Text(size, static_cast<unsigned>(size));
    const QString file = Write("out.txt", content);
    ClassDos dos(stop);
    Capture got(dos);
    dos.setProperty("CommandLine", QStringLiteral("cat \"%1\"").arg(file));
    const QString returned = dos.ExecuteCommand();
    const QString expected = QString::fromUtf8(content);

    ASSERT_FALSE(got.pieces.isEmpty());
    EXPECT_TRUE(got.pieces.back().isEmpty()) << size;
    EXPECT_EQ(got.pieces.count(QString()), 1) << size;
    EXPECT_GE(static_cast<std::size_t>(got.pieces.size()), (size + 255) / 256 + 1) << size;
    for (const QString& p : got.pieces) ASSERT_LE(p.toUtf8().size(), 256) << size;
    EXPECT_TRUE(got.Joined() == expected) << size;
    EXPECT_TRUE(dos.Outputs() == expected) << size;
    EXPECT_TRUE(dos.property("Outputs").toString() == expected) << size;
    EXPECT_TRUE(returned == expected) << size;
    EXPECT_TRUE(got.messages.isEmpty());
  }
}

TEST_F(ClassDosTest, CharactersAndOddBytesAreNotCutBetweenPieces) {
  std::string letters;  // 1- to 4-byte characters across every piece boundary
  for (int i = 0; letters.size() < 5000; ++i) letters += (i % 4 == 0) ? "a" : (i % 4 == 1) ? "\xC3\xA9" : (i % 4 == 2) ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
  std::string noise(64 * 1024, '\0');  // any byte at all, NUL and invalid UTF-8 included
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string cases[] = {letters, noise, "abc\xE2\x82", std::string("\0\0x\xFF", 4)};
  for (const std::string& bytes : cases) {
    const QString file = Write("bytes.bin", bytes);
    ClassDos dos(stop);
    Capture got(dos);
    dos.ExecuteCommand(QStringLiteral("cat %1").arg(file));
    // The same text as decoding everything at once: nothing lost, doubled or cut.
    EXPECT_TRUE(got.Joined() == QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())))
        << bytes.size();
    EXPECT_TRUE(dos.Outputs() == got.Joined());
    EXPECT_EQ(got.pieces.count(QString()), 1);
    EXPECT_TRUE(got.pieces.back().isEmpty());
    if (bytes == letters) {
      for (const QString& p : got.pieces) {
        EXPECT_LE(p.toUtf8().size(), 256);
        EXPECT_FALSE(p.contains(QChar::ReplacementCharacter));
      }
    }
  }
}

TEST_F(ClassDosTest, StandardErrorArrivesInTheSameStream) {
  ClassDos dos(stop);
  EXPECT_EQ(dos.ExecuteCommand(R"(/bin/sh -c "echo out; echo err >&2; echo out2")"),
            QStringLiteral("out\nerr\nout2\n"));
}

TEST_F(ClassDosTest, FailuresShowTheirMessageAndRunNothing) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"", "Command Line empty"},
      {"   \t  ", "Command Line empty"},
      {"Dir", "File or command not found"},
      {"Dir /?", "File or command not found"},
      {"Help", "File or command not found"},
      {"------------------ /?", "File or command not found"},
      {"korvane-no-such-program-7f3e", "File or command not found"},
      {"/etc/passwd", "File or command not found"},  // not executable
      {"/nonexistent/folder/prog", "File or command not found"},
  };
  for (const auto& c : cases) {
    ClassDos dos(stop);
    dos.ExecuteCommand("/bin/echo prior");
    Capture got(dos);
    dos.setCommandLine(QString::fromLatin1(c.line));
    EXPECT_EQ(dos.ExecuteCommand(), QString()) << c.line;
    EXPECT_EQ(got.messages, QStringList{QString::fromLatin1(c.message)}) << c.line;
    EXPECT_TRUE(got.pieces.isEmpty()) << c.line;
    EXPECT_EQ(dos.Outputs(), QStringLiteral("prior\n")) << c.line;  // the last run's text stays
  }
}

TEST_F(ClassDosTest, CreatePipeFailureNamesTheErrorNumber) {
  ClassDos dos(stop);
  Capture got(dos);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;  // no new descriptor can be opened
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const QString returned = dos.ExecuteCommand("/bin/echo x");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(returned, QString());
  EXPECT_EQ(got.messages, QStringList{QStringLiteral("CreatePipe failed. Error: %1").arg(EMFILE)});
  EXPECT_TRUE(got.pieces.isEmpty());
}

TEST_F(ClassDosTest, ArgumentReplacesTheCommandLineAndEmptyArgumentRerunsIt) {
  ClassDos dos(stop);
  dos.setCommandLine("/bin/echo one");
  EXPECT_EQ(dos.ExecuteCommand("/bin/echo two"), QStringLiteral("two\n"));
  EXPECT_EQ(dos.CommandLine(), QStringLiteral("/bin/echo two"));
  EXPECT_EQ(dos.property("CommandLine").toString(), QStringLiteral("/bin/echo two"));
  EXPECT_EQ(dos.ExecuteCommand(), QStringLiteral("two\n"));
}

TEST_F(ClassDosTest, ShellCharactersReachTheProgramAsText) {
  const QString args = Write("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const QString mark = Path("MARK");
  const struct {
    QString tail;
    QString printed;
  } cases[] = {
      {"; touch MARK", "[;]\n[touch]\n[MARK]\n"},
      {"| touch MARK", "[|]\n[touch]\n[MARK]\n"},
      {"&& touch MARK &", "[&&]\n[touch]\n[MARK]\n[&]\n"},
      {"$(touch MARK)", "[$(touch]\n[MARK)]\n"},
      {"`touch MARK`", "[`touch]\n[MARK`]\n"},
      {"\"$(touch MARK)\" 'a;b' > MARK", "[$(touch MARK)]\n[a;b]\n[>]\n[MARK]\n"},
  };
  for (const auto& c : cases) {
    QString tail = c.tail;
    tail.replace("MARK", mark);
    QString printed = c.printed;
    printed.replace("MARK", mark);
    ClassDos dos(stop);
    EXPECT_EQ(dos.ExecuteCommand(QStringLiteral("/bin/sh %1 %2").arg(args, tail)), printed) << c.tail.toStdString();
    EXPECT_FALSE(QFile::exists(mark)) << c.tail.toStdString();
  }
  ClassDos dos(stop);
  EXPECT_EQ(dos.ExecuteCommand(QStringLiteral("echo hello ; touch %1").arg(mark)),
            QStringLiteral("hello ; touch %1\n").arg(mark));
  EXPECT_FALSE(QFile::exists(mark));
}

TEST_F(ClassDosTest, ProgramGetsDevNullAndThePipeAndNoOtherDescriptor) {
  const int stray = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(stray, 3);
  ClassDos dos(stop);
  const QString out = dos.ExecuteCommand(
      QStringLiteral(R"(/bin/sh -c "readlink /proc/$$/fd/0; test -e /proc/$$/fd/%1 && echo leaked || echo closed")")
          .arg(stray));
  ::close(stray);
  EXPECT_EQ(out, QStringLiteral("/dev/null\nclosed\n"));
}

TEST_F(ClassDosTest, PiecesArriveWhileTheProgramRuns) {
  // The program goes on only once the first piece has been handled.
  const QString script = WaitForGoScript();
  const QString go = Path("GO");
  ClassDos dos(stop);
  QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&](const QString& p) {
    if (p.contains("one")) QFile(go).open(QIODevice::WriteOnly);
  });
  EXPECT_EQ(dos.ExecuteCommand(QStringLiteral("/bin/sh %1 %2 one").arg(script, go)), QStringLiteral("one\ngo\n"));
}

TEST_F(ClassDosTest, EventsRunWhileTheProgramIsSilent) {
  // Only a timer, handled while the runner waits for output, lets the program finish.
  const QString script = WaitForGoScript();
  const QString go = Path("GO");
  ClassDos dos(stop);
  QTimer::singleShot(20, &dos, [&] { QFile(go).open(QIODevice::WriteOnly); });
  EXPECT_EQ(dos.ExecuteCommand(QStringLiteral("/bin/sh %1 %2").arg(script, go)), QStringLiteral("go\n"));
}

TEST_F(ClassDosTest, StopEndsTheReadingAfterThePieceAndLeavesTheProgramRunning) {
  const QString script = Write("writer.sh",
                               "[ \"$3\" = ignore ] && trap '' PIPE\n"
                               "i=0; while [ $i -lt 100 ]; do echo \"line $i abcdefghijklmnopqrstuvwxyz0123456789\"; i=$((i+1)); done\n"
                               ": > \"$1.wrote\"\n"
                               "n=0; while [ ! -e \"$1\" ] && [ $n -lt 2000 ]; do sleep 0.01; n=$((n+1)); done\n"
                               "i=0; while [ $i -lt 100 ]; do echo \"after $i\" 2>/dev/null; i=$((i+1)); done\n"
                               "echo finished > \"$2\"\n");
  // This process ignores SIGPIPE in one case: the program must still get the default.
  for (const bool ignoresSigpipe : {true, false}) {
    const QString go = Path(QStringLiteral("GO%1").arg(ignoresSigpipe));
    const QString done = Path(QStringLiteral("DONE%1").arg(ignoresSigpipe));
    const auto previous = ::signal(SIGPIPE, ignoresSigpipe ? SIG_DFL : SIG_IGN);
    ClassDos dos(stop);
    Capture got(dos);
    QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&] {
      // Stop once the first batch is written (so that closing the pipe cannot cut it).
      if (got.pieces.size() != 3) return;
      EXPECT_TRUE(WaitUntil([&] { return QFile::exists(go + ".wrote"); }));
      stop = true;
    });
    const QString returned = dos.ExecuteCommand(
        QStringLiteral("/bin/sh %1 %2 %3 %4").arg(script, go, done, ignoresSigpipe ? "ignore" : "default"));
    ::signal(SIGPIPE, previous);
    const qint64 pid = dos.ChildProcessId();

    EXPECT_EQ(got.pieces.size(), 3);  // none after the current one, and no closing empty piece
    EXPECT_FALSE(got.pieces.contains(QString()));
    EXPECT_EQ(returned, got.Joined());
    EXPECT_EQ(dos.Outputs(), got.Joined());
    // The runner has returned while the program still runs, unkilled.
    const char state = ProcessStateLetter(pid);
    EXPECT_NE(state, 0);
    EXPECT_NE(state, 'Z');

    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); })) << "left behind, state " << ProcessStateLetter(pid);
    // Its later writes fail: ignoring SIGPIPE it runs to its end; otherwise SIGPIPE ends it.
    EXPECT_EQ(QFile::exists(done), ignoresSigpipe);
  }
}

TEST_F(ClassDosTest, StopWhileTheProgramIsSilentEndsTheRun) {
  const QString script = WaitForGoScript();
  const QString go = Path("GO");
  ClassDos dos(stop);
  Capture got(dos);
  QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&] {
    QTimer::singleShot(100, &dos, [&] { stop = true; });  // the Stop button, pressed later
  });
  dos.ExecuteCommand(QStringLiteral("/bin/sh %1 %2 first").arg(script, go));
  const qint64 pid = dos.ChildProcessId();
  EXPECT_EQ(got.pieces, QStringList{QStringLiteral("first\n")});
  // Returned without waiting for the program, which still waits for its file.
  EXPECT_NE(ProcessStateLetter(pid), 0);
  EXPECT_NE(ProcessStateLetter(pid), 'Z');
  QFile(go).open(QIODevice::WriteOnly);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
}

TEST_F(ClassDosTest, AStopLeftFromEarlierDoesNotAffectTheNextRun) {
  const std::string content = Text(600, 3);
  const QString line = QStringLiteral("cat %1").arg(Write("out.txt", content));
  ClassDos dos(stop);
  Capture got(dos);
  QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&] { stop = true; });
  dos.ExecuteCommand(line);
  ASSERT_EQ(got.pieces.size(), 1);
  ASSERT_TRUE(stop);

  // The flag is still set: the next run, on this runner and on another, reads everything.
  for (ClassDos* next : {&dos, new ClassDos(stop)}) {
    next->disconnect();
    Capture again(*next);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(next->ExecuteCommand(line) == QString::fromUtf8(content));
    EXPECT_TRUE(again.pieces.back().isEmpty());
    EXPECT_FALSE(stop);
    if (next != &dos) delete next;
    stop = true;
  }
}

TEST_F(ClassDosTest, NestedRunOnANewRunnerFinishesBeforeTheOuterGoesOn) {
  const std::string content = Text(600, 5);
  const QString file = Write("out.txt", content);
  QStringList order;  // "A:<piece>" / "B:<piece>" in arrival order
  ClassDos outer(stop);
  ClassDos inner(stop);
  QObject::connect(&inner, &ClassDos::ReceiveOutputs, [&](const QString& p) { order << "B:" + p; });
  QObject::connect(&outer, &ClassDos::ReceiveOutputs, [&](const QString& p) {
    order << "A:" + p;
    if (order.size() == 1) inner.ExecuteCommand("/bin/echo nested");
  });
  const QString returned = outer.ExecuteCommand(QStringLiteral("cat %1").arg(file));

  ASSERT_GE(order.size(), 5);
  EXPECT_TRUE(order[0].startsWith("A:"));
  EXPECT_EQ(order[1], QStringLiteral("B:nested\n"));
  EXPECT_EQ(order[2], QStringLiteral("B:"));
  EXPECT_EQ(order.back(), QStringLiteral("A:"));
  QString outerText;
  for (const QString& o : order) {
    if (o.startsWith("A:")) outerText += o.mid(2);
  }
  EXPECT_TRUE(outerText == QString::fromUtf8(content));
  EXPECT_TRUE(returned == QString::fromUtf8(content));
  EXPECT_EQ(inner.Outputs(), QStringLiteral("nested\n"));
}

TEST_F(ClassDosTest, StopDuringANestedRunIsSeenByTheOuterRunToo) {
  const QString file = Write("out.txt", Text(2000, 9));
  ClassDos outer(stop);
  ClassDos inner(stop);
  Capture outerGot(outer);
  Capture innerGot(inner);
  QObject::connect(&outer, &ClassDos::ReceiveOutputs, [&] {
    if (outerGot.pieces.size() == 1) inner.ExecuteCommand(QStringLiteral("cat %1").arg(file));
  });
  QObject::connect(&inner, &ClassDos::ReceiveOutputs, [&] { stop = true; });
  outer.ExecuteCommand(QStringLiteral("cat %1").arg(file));
  EXPECT_EQ(innerGot.pieces.size(), 1);
  EXPECT_EQ(outerGot.pieces.size(), 1);
  EXPECT_FALSE(outerGot.pieces.contains(QString()));
}

TEST_F(ClassDosTest, NestedRunOnTheSameRunnerRestartsItsOutputs) {
  // A catalogue pick during a run starts the usage text on the runner that is running.
  const std::string content = Text(600, 11);
  ClassDos dos(stop);
  Capture got(dos);
  bool nested = false;
  QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&] {
    if (nested) return;
    nested = true;
    EXPECT_TRUE(dos.IsRunning());
    EXPECT_EQ(dos.ExecuteCommand("/bin/echo inner"), QStringLiteral("inner\n"));
  });
  dos.ExecuteCommand(QStringLiteral("cat %1").arg(Write("out.txt", content)));
  EXPECT_FALSE(dos.IsRunning());
  ASSERT_GE(got.pieces.size(), 4);
  const QString first = got.pieces[0];
  EXPECT_EQ(got.pieces[1], QStringLiteral("inner\n"));
  EXPECT_EQ(got.pieces[2], QString());
  EXPECT_EQ(got.pieces.count(QString()), 2);
  EXPECT_TRUE(got.Joined() == first + "inner\n" + QString::fromUtf8(content).mid(first.size()));
  EXPECT_TRUE(dos.Outputs() == "inner\n" + QString::fromUtf8(content).mid(first.size()));
}

TEST_F(ClassDosTest, RunnerDeletedByItsOwnHandlerStopsSafely) {
  // A window that replaces its runner while the old one's run is still on the stack.
  const QString file = Write("big.txt", Text(1 << 20, 13));
  auto* dos = new ClassDos(stop);
  int pieces = 0;
  qint64 pid = 0;
  QObject::connect(dos, &ClassDos::ReceiveOutputs, [&] {
    ++pieces;
    pid = dos->ChildProcessId();
    delete dos;
  });
  EXPECT_EQ(dos->ExecuteCommand(QStringLiteral("cat %1").arg(file)), QString());
  EXPECT_EQ(pieces, 1);
  ASSERT_GT(pid, 0);
  // cat, blocked on the full pipe, gets its end closed, ends and is reaped.
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
}

TEST_F(ClassDosTest, FinishedProgramsLeaveNoZombie) {
  ClassDos dos(stop);
  std::vector<qint64> pids;
  for (int i = 0; i < 5; ++i) {
    dos.ExecuteCommand(R"(/bin/sh -c "exec 1>&- 2>&-; sleep 0.05")");  // closes its output before it ends
    pids.push_back(dos.ChildProcessId());
  }
  for (qint64 pid : pids) EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); })) << pid;
}

// Silent long commands, one of them deaf to SIGTERM, each with a child of its own.
const char* const kSilentCommands[] = {
    R"(/bin/sh -c "sleep 30; :")",
    R"(/bin/sh -c "trap '' TERM; sleep 30; :")",  // sleep inherits the ignored SIGTERM
};

TEST_F(ClassDosTest, EndCommandEndsTheProgramAndEverythingItStarted) {
  for (const char* line : kSilentCommands) {
    ClassDos dos(stop);
    std::vector<std::pair<bool, int>> ends;
    QObject::connect(&dos, &ClassDos::ProgramEnded, [&](qint64, bool signalled, int code) { ends.emplace_back(signalled, code); });
    QTimer::singleShot(300, &dos, [&] {  // the Stop button: stop reading, end the command
      stop = true;
      dos.EndCommand();
    });
    dos.ExecuteCommand(QString::fromLatin1(line));
    const qint64 group = dos.ChildProcessId();
    ASSERT_GT(group, 0);
    // The window stays alive meanwhile: the SIGKILL comes from a timer.
    EXPECT_TRUE(WaitUntil([&] { return GroupGone(group); })) << line;
    EXPECT_FALSE(dos.CommandsRunning()) << line;
    EXPECT_TRUE(WaitUntil([&] { return !ends.empty(); })) << line;
    const int expected = std::string(line).find("trap") == std::string::npos ? SIGTERM : SIGKILL;
    EXPECT_EQ(ends, (std::vector<std::pair<bool, int>>{{true, expected}})) << line;
  }
}

TEST_F(ClassDosTest, DestroyingTheRunnerEndsWhatItStarted) {
  for (const char* line : kSilentCommands) {
    auto dos = std::make_unique<ClassDos>(stop);
    QTimer::singleShot(300, dos.get(), [&] { stop = true; });  // stops reading only
    dos->ExecuteCommand(QString::fromLatin1(line));
    const qint64 group = dos->ChildProcessId();
    ASSERT_GT(group, 0);
    ASSERT_TRUE(dos->CommandsRunning()) << line;  // a stop alone leaves it running
    dos.reset();
    EXPECT_TRUE(WaitUntil([&] { return GroupGone(group); })) << line;
  }
}

TEST_F(ClassDosTest, HowTheProgramEndedIsToldAfterItsLastPiece) {
  const struct {
    const char* line;
    bool signalled;
    int code;
  } cases[] = {
      {"/bin/true", false, 0},
      {R"(/bin/sh -c "echo out; exit 3")", false, 3},
      {R"(/bin/sh -c "printf half; kill -TERM $$")", true, SIGTERM},
  };
  for (const auto& c : cases) {
    ClassDos dos(stop);
    QStringList events;
    QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&](const QString& p) { events << "piece:" + p; });
    QObject::connect(&dos, &ClassDos::ProgramEnded, [&](qint64 pid, bool signalled, int code) {
      EXPECT_EQ(pid, dos.ChildProcessId());
      events << QStringLiteral("ended:%1:%2").arg(signalled).arg(code);
    });
    dos.ExecuteCommand(QString::fromLatin1(c.line));
    EXPECT_TRUE(WaitUntil([&] { return !events.isEmpty() && events.back().startsWith("ended:"); })) << c.line;
    ASSERT_GE(events.size(), 2) << c.line;
    EXPECT_EQ(events[events.size() - 2], QStringLiteral("piece:")) << c.line;  // after the closing piece
    EXPECT_EQ(events.back(), QStringLiteral("ended:%1:%2").arg(c.signalled).arg(c.code)) << c.line;
  }
}

TEST_F(ClassDosTest, LinesOfABufferingProgramArriveAsTheyArePrinted) {
  // sed writes through C's stdio, which holds a pipe's output back in blocks; the line
  // must arrive while sed still waits for more input.
  const QString fifo = Path("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  int writer = -1;
  bool lineWhileOpen = false;
  ClassDos dos(stop);
  QTimer feed;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    if (writer != -1) return;
    writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);  // once sed reads it
    if (writer >= 0) {
      EXPECT_EQ(::write(writer, "one\n", 4), 4);
    }
  });
  feed.start(10);
  QTimer giveUp;  // a bound: without streaming the line comes only at the end
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    if (writer >= 0) ::close(writer);
    writer = -2;
  });
  giveUp.start(10000);
  QObject::connect(&dos, &ClassDos::ReceiveOutputs, [&](const QString& p) {
    if (!p.contains("one")) return;
    lineWhileOpen = writer >= 0;
    if (writer >= 0) ::close(writer);
    writer = -2;
  });
  EXPECT_EQ(dos.ExecuteCommand(QStringLiteral("sed s/^/got-/ %1").arg(fifo)), QStringLiteral("got-one\n"));
  EXPECT_TRUE(lineWhileOpen);
}

}  // namespace
}  // namespace korvane
