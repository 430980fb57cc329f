// The built client (build/<dir>/app/korvelconnect) measured from outside:
// the time from a launch to its control channel answering, the time a
// second launch takes to end, the round trip of "AliveKorvelConnect", and
// the memory of the client's process tree, idle and connected to the fake
// portal; side by side with the same figures of a minimal GTK window, a
// minimal web view (bench/minimal), GTK initialised alone and a process
// without GTK (/bin/true), and the ratios printed at the end.
//
// Needs a display (run it under xvfb-run -a) and runs inside a network
// namespace of its own, which it makes by running itself again under
//   unshare -n sh -c 'ip link set lo up && exec "$0" "$@"'
// (root and iproute2), so that port 9192 meets nothing else. The client is
// looked for next to this program's build folder, or given by
// P2P_CLIENT=<path>.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/controlchannel.h"
#include "tests/support/app/program/childprocess.h"
#include "tests/support/app/program/udplistener.h"
#include "tests/support/app/program/xwindows.h"
#include "tests/support/app/ui/fakeportal.h"
#include "tests/support/app/ui/portalsite.h"

using namespace korvelconnect;
using namespace p2ptoolkit::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kInside = "P2P_BENCH_OWN_NETWORK";

std::string g_client;
std::string g_root;
#ifdef P2P_BENCH_GTK_WINDOW
const char* const kGtkWindow = P2P_BENCH_GTK_WINDOW;
const char* const kWebView = P2P_BENCH_WEB_VIEW;
#else
const char* const kGtkWindow = nullptr;
const char* const kWebView = nullptr;
#endif

// Medians (ms) and memory (MiB) by figure name, for the ratios.
std::map<std::string, double> g_figures;

std::string selfPath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string newHome() {
    static int count = 0;
    const std::string path = g_root + "/home" + std::to_string(++count);
    ::mkdir(path.c_str(), 0700);
    return path;
}

std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments,
                                    bool display = true) {
    static int runs = 0;
    const std::string home = newHome();
    ChildProcess::Options options = clientOptions(program, arguments, home, g_root + "/no-bus");
    options.outputPrefix = g_root + "/run" + std::to_string(++runs);
    if (!display) options.env["DISPLAY"] = std::nullopt;
    return std::make_unique<ChildProcess>(std::move(options));
}

std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments, bool display = true) {
    return start(g_client, arguments, display);
}

// Until a minimal program prints "ready".
bool waitReady(ChildProcess& program, int seconds = 60) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (program.standardOutput().find("ready\n") != std::string::npos) return true;
        if (!program.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void endProgram(ChildProcess& program) {
    program.signal(SIGTERM);
    if (!program.wait(60000)) program.signal(SIGKILL);
}

bool waitAlive(int seconds = 60) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (callAliveKorvelConnect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void endClient(ChildProcess& client) {
    auto exitCall = launch({"--exit"}, false);
    exitCall->wait(60000);
    if (!client.wait(60000)) client.signal(SIGKILL);
}

// The process and every descendant of it.
std::vector<pid_t> processTree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return {root};
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(pid);
    }
    ::closedir(proc);
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (pid_t child : children[tree[i]]) tree.push_back(child);
    }
    return tree;
}

// kB of "Pss:" and "Rss:" of /proc/<pid>/smaps_rollup.
void memoryOf(pid_t pid, double& pss, double& rss) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double value = 0;
    std::string unit;
    std::string line;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        fields >> key >> value >> unit;
        if (key == "Pss:") pss += value;
        if (key == "Rss:") rss += value;
    }
}

void reportTreeMemory(benchmark::State& state, pid_t root, const std::string& figure) {
    double pss = 0;
    double rss = 0;
    const std::vector<pid_t> tree = processTree(root);
    for (pid_t pid : tree) memoryOf(pid, pss, rss);
    state.counters["processes"] = static_cast<double>(tree.size());
    state.counters["PSS_MiB"] = pss / 1024.0;
    state.counters["RSS_MiB"] = rss / 1024.0;
    g_figures[figure + " PSS"] = pss / 1024.0;
    g_figures[figure + " RSS"] = rss / 1024.0;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void reportPercentiles(benchmark::State& state, std::vector<double> samplesMs, const char* prefix,
                       const std::string& figure = std::string()) {
    if (samplesMs.empty()) return;
    std::sort(samplesMs.begin(), samplesMs.end());
    const auto at = [&](double q) {
        return samplesMs[std::min(samplesMs.size() - 1,
                                  static_cast<size_t>(q * static_cast<double>(samplesMs.size())))];
    };
    state.counters[std::string(prefix) + "p50_ms"] = at(0.50);
    state.counters[std::string(prefix) + "p99_ms"] = at(0.99);
    state.counters[std::string(prefix) + "max_ms"] = samplesMs.back();
    if (!figure.empty()) g_figures[figure] = at(0.50);
}

// Times one program per iteration from its start to its end, which must be
// exit code 0 (else the benchmark stops with `failure`).
void timeRunsToEnd(benchmark::State& state, const std::function<std::unique_ptr<ChildProcess>()>& startOne,
                   const char* failure, const std::string& figure) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto program = startOne();
        const std::optional<int> status = program->wait(60000);
        const double ms = milliseconds(Clock::now() - begin);
        if (!status || exitCode(*status) != 0) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    reportPercentiles(state, samples, "", figure);
}

// A client with complete settings that answers on its control channel, or
// null (the benchmark then stops with `failure`).
std::unique_ptr<ChildProcess> runningClient(benchmark::State& state, const char* failure) {
    auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme"});
    if (!waitAlive()) {
        state.SkipWithError(failure);
        return nullptr;
    }
    return client;
}

// A launch until its control channel answers "AliveKorvelConnect".
void BM_LaunchToControlChannel(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto client = launch({"--url=http://127.0.0.1:9/", "--organization=acme"});
        if (!waitAlive()) {
            state.SkipWithError("the client did not answer");
            break;
        }
        const double ms = milliseconds(Clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        state.PauseTiming();
        endClient(*client);
        state.ResumeTiming();
    }
    reportPercentiles(state, samples, "", "launch to control channel");
}
BENCHMARK(BM_LaunchToControlChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A second launch while an instance runs: from its start to its end.
void BM_SecondLaunchToExit(benchmark::State& state) {
    auto first = runningClient(state, "the first instance did not answer");
    if (!first) return;
    timeRunsToEnd(
        state, [] { return launch({}, false); }, "the second launch did not end with 0", "second launch to end");
    endClient(*first);
}
BENCHMARK(BM_SecondLaunchToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// "AliveKorvelConnect" from the launch's own call, against a running client.
void BM_AliveRoundTrip(benchmark::State& state) {
    auto client = runningClient(state, "the client did not answer");
    if (!client) return;
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool alive = callAliveKorvelConnect();
        const double ms = milliseconds(Clock::now() - start);
        if (!alive) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    reportPercentiles(state, samples, "");
    endClient(*client);
}
BENCHMARK(BM_AliveRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The client's process tree once started, settings complete, not connected.
void BM_MemoryIdle(benchmark::State& state) {
    auto client = runningClient(state, "the client did not answer");
    if (!client) return;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) reportTreeMemory(state, client->pid(), "client idle");
    endClient(*client);
}
BENCHMARK(BM_MemoryIdle)->Iterations(1);

// The same, logged in to the fake portal with the resources page shown.
void BM_MemoryConnected(benchmark::State& state) {
    FakePortal portal(&portalSite);
    UdpListener logger;
    auto client = launch({"--url=" + portal.site() + "/", "--organization=acme", "--login=alice", "--password=s3cret",
                          "--autoconnect", "--loggerPort=" + std::to_string(logger.port())});
    if (!waitAlive() || !logger.waitFor("[STATUS] FULLY_LOGGED")) {
        state.SkipWithError("the client did not log in");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) reportTreeMemory(state, client->pid(), "client connected");
    endClient(*client);
}
BENCHMARK(BM_MemoryConnected)->Iterations(1);

// A one-shot command to its end, answered by a running instance.
void BM_OneShotToEnd(benchmark::State& state) {
    auto first = runningClient(state, "the first instance did not answer");
    if (!first) return;
    timeRunsToEnd(
        state, [] { return launch({"--sslStatus"}, false); }, "--sslStatus did not end with 0",
        "one-shot --sslStatus to end");
    endClient(*first);
}
BENCHMARK(BM_OneShotToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The floors of a command's time: a process from its start to its end, with
// and without GTK.
void BM_FloorToEnd(benchmark::State& state, const std::string& figure, const char* program,
                   const std::vector<std::string>& arguments) {
    if (program == nullptr) {
        state.SkipWithError("not built");
        return;
    }
    timeRunsToEnd(
        state, [&] { return start(program, arguments); }, "the program did not end with 0", figure);
}
BENCHMARK_CAPTURE(BM_FloorToEnd, ProcessWithoutGtk, "process without GTK to end", "/bin/true",
                  std::vector<std::string>{})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_FloorToEnd, GtkAlone, "GTK alone to end", kGtkWindow, std::vector<std::string>{"--init"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The floors of a launch: a minimal GTK window and a minimal web view until
// their loop runs.
void BM_FloorToReady(benchmark::State& state, const std::string& figure, const char* program) {
    if (program == nullptr) {
        state.SkipWithError("not built");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto floor = start(program, {});
        if (!waitReady(*floor)) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        const double ms = milliseconds(Clock::now() - begin);
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        state.PauseTiming();
        endProgram(*floor);
        state.ResumeTiming();
    }
    reportPercentiles(state, samples, "", figure);
}
BENCHMARK_CAPTURE(BM_FloorToReady, GtkWindow, "minimal GTK window to ready", kGtkWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FloorToReady, WebView, "minimal web view to ready", kWebView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Their memory, measured as the client's.
void BM_FloorMemory(benchmark::State& state, const std::string& figure, const char* program) {
    if (program == nullptr) {
        state.SkipWithError("not built");
        return;
    }
    auto floor = start(program, {});
    if (!waitReady(*floor)) {
        state.SkipWithError("the program did not get ready");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) reportTreeMemory(state, floor->pid(), figure);
    endProgram(*floor);
}
BENCHMARK_CAPTURE(BM_FloorMemory, GtkWindow, "minimal GTK window", kGtkWindow)->Iterations(1);
BENCHMARK_CAPTURE(BM_FloorMemory, WebView, "minimal web view", kWebView)->Iterations(1);

// The client's figures against their floors.
void printRatios() {
    const struct {
        const char* client;
        const char* floor;
    } pairs[] = {
        {"launch to control channel", "minimal GTK window to ready"},
        {"second launch to end", "GTK alone to end"},
        {"second launch to end", "process without GTK to end"},
        {"one-shot --sslStatus to end", "GTK alone to end"},
        {"one-shot --sslStatus to end", "process without GTK to end"},
        {"client idle PSS", "minimal GTK window PSS"},
        {"client idle RSS", "minimal GTK window RSS"},
        {"client connected PSS", "minimal web view PSS"},
        {"client connected RSS", "minimal web view RSS"},
    };
    std::printf("\n%-30s %9s   %-30s %9s  %6s\n", "client (ms, MiB)", "", "floor", "", "ratio");
    for (const auto& pair : pairs) {
        const auto client = g_figures.find(pair.client);
        const auto floor = g_figures.find(pair.floor);
        if (client == g_figures.end() || floor == g_figures.end() || floor->second <= 0) continue;
        std::printf("%-30s %9.1f   %-30s %9.1f  %5.2fx\n", pair.client, client->second, pair.floor, floor->second,
                    client->second / floor->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kInside) == nullptr) {
        // Again, inside a network namespace of its own.
        ::setenv(kInside, "1", 1);
        std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("-n"), const_cast<char*>("sh"),
                                   const_cast<char*>("-c"),
                                   const_cast<char*>("ip link set lo up && exec \"$0\" \"$@\"")};
        std::string self = selfPath();
        args.push_back(self.data());
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        std::perror("bench_client: unshare");
        return 1;
    }
    const char* given = std::getenv("P2P_CLIENT");
    g_client = given != nullptr
                   ? given
                   : (std::filesystem::path(selfPath()).parent_path().parent_path() / "app" / "korvelconnect").string();
    if (::access(g_client.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_client: no client at %s (build it, or set P2P_CLIENT)\n", g_client.c_str());
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_client: needs a display (xvfb-run -a)\n");
        return 1;
    }
    // The display server must not start afresh between two launches.
    DisplayHold display;
    if (!display.held()) {
        std::fprintf(stderr, "bench_client: the display cannot be opened\n");
        return 1;
    }
    char pattern[] = "/tmp/p2pbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    g_root = pattern;
    // The first GTK program on a display probes its GL visuals, loading the
    // GL driver (some 55 MiB), and leaves the answer on the root window for
    // every later one: GTK starts once here, so that no measured program,
    // whichever runs first, pays for it.
    if (kGtkWindow != nullptr) {
        auto warmUp = start(kGtkWindow, {"--init"});
        warmUp->wait(60000);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
    return 0;
}
