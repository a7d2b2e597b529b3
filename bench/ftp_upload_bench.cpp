// Upload of a 200 MB job folder to vsftpd on loopback by the upload task,
// beside curl -T of the same files to the same server, in one run.
// Usage: ftp_upload_bench [MEGABYTES] [ROUNDS]   (default 200 MB, 5 rounds; needs root for vsftpd)
#include "base/catalogue/CatalogueAccess.h"
#include "base/catalogue/CatalogueDefinition.h"
#include "base/catalogue/OutputLayout.h"
#include "base/platform/MessageQueue.h"
#include "base/platform/ProgramPath.h"
#include "base/settings/SettingsRecord.h"
#include "base/tasking/TaskContext.h"
#include "engines/delivery/TransferHelpers.h"
#include "tasks/delivery/TransferThread.h"
#include "tests/delivery/ServerProcess.h"
#include "tests/support/TreePaths.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

using namespace tavrin;

namespace {

constexpr const char* JobID = "20240314092653120";
constexpr int TileFiles = 10;

// Writes a file of pseudo-random bytes in pieces, so that making it costs no memory.
void WriteNoiseFile(const std::filesystem::path& path, std::size_t bytes, unsigned seed)
{
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> piece(1 << 16);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < bytes;) {
        for (auto& word : piece)
            word = generator();
        const std::size_t count = std::min(bytes - written, piece.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(count));
        written += count;
    }
}

// Counts log texts and waits for the completion, as the main window would.
struct TCompletionWaiter final : TMessageHandler {
    bool Done = false;
    int Failures = 0;
    void HandleMessage(TTaskMessage message) override
    {
        if (message.IsCompletion()) {
            TWorkerThread::Release(message.Thread);
            Done = true;
        } else if (message.Text && message.Text->rfind("Could not send ", 0) == 0) {
            ++Failures;
        }
    }
};

double RunUploadTask(const TTaskContext& context)
{
    TMessageQueue messages;
    TCompletionWaiter waiter;
    const auto start = std::chrono::steady_clock::now();
    auto* task = new TTransferThread(messages, context);
    task->Start();
    while (!waiter.Done)
        messages.PumpOne(waiter, std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waiter.Failures > 0)
        std::printf("upload task: %d files not sent\n", waiter.Failures);
    return seconds;
}

// curl -T of every file of the folder into one remote folder, on one
// connection, in the idle scheduling class that the station's tasks run in.
double RunCurl(const std::string& folder, int port, long& peakKilobytes)
{
    std::string files;
    for (const std::string& name : ListFolderFiles(folder))
        files += (files.empty() ? "" : ",") + name;
    const std::string command = "cd '" + folder + "' && exec chrt --idle 0 curl -s -S --ftp-create-dirs -T '{" + files +
                                "}' ftp://anonymous:bench@127.0.0.1:" + std::to_string(port) + "/www/curl/";
    const char* arguments[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKilobytes = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("curl failed with status %d\n", status);
    return seconds;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    testing::TTemporaryFolder scratch;
    const auto station = scratch.Path() / "station";
    std::filesystem::create_directories(station);
    std::filesystem::copy_file(std::filesystem::path(testing::BuiltProgramFolder()) / "tavrin.dbi",
                               station / "tavrin.dbi");
    OverrideProgramFilePath((station / "tavrin").string());
    PrepareCatalogue(CatalogueFilePath(), true);
    TCatalogueConnection catalogue;
    OpenCatalogueConnection(catalogue, CatalogueFilePath());
    TRecordSet rows;
    OpenQuery(catalogue, rows,
              "insert into JobList (JobListReference, JobListUniqueID) values (7, " + QuoteText(JobID) + ")");

    // The job folder: the two pages and ten tile databases that make up the size.
    const std::string jobFolder = OutputFolder() + JobID + "/";
    std::filesystem::create_directories(jobFolder);
    std::ofstream(jobFolder + "index.html") << "<!DOCTYPE html>\n<html></html>\n";
    std::ofstream(jobFolder + "print.html") << "<!DOCTYPE html>\n<html></html>\n";
    const std::size_t total = megabytes * 1024 * 1024;
    for (int tile = 0; tile < TileFiles; ++tile)
        WriteNoiseFile(jobFolder + "tile" + std::to_string(tile % 5) + PageNumberText(tile / 5 + 1) + ".tdb",
                       total / TileFiles, static_cast<unsigned>(tile));

    const auto serverFolder = scratch.Path() / "server";
    std::filesystem::create_directories(serverFolder);
    testing::TServerProcess server({"/usr/bin/python3", testing::SourcePath("tests/delivery/vsftpd_server.py"),
                                    "--folder", serverFolder.string(), "--port-file", (serverFolder / "port").string()},
                                   serverFolder / "port");
    TSettingsRecord settings;
    settings.FTPServer = "127.0.0.1:" + std::to_string(server.Port());
    settings.FTPUserName = "anonymous";
    settings.FTPPassword = "bench@example.com";
    settings.FTPInitialDirectory = "/www/";
    const TTaskContext context(settings, catalogue, 7);

    std::printf("job folder %zu MB in %d files, vsftpd on 127.0.0.1:%d, %d rounds\n", megabytes,
                static_cast<int>(ListFolderFiles(jobFolder).size()), server.Port(), rounds);
    std::vector<double> taskTimes;
    std::vector<double> curlTimes;
    long curlPeak = 0;
    const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
    for (int round = 1; round <= rounds; ++round) {
        long peak = 0;
        const double curlSeconds = RunCurl(jobFolder, server.Port(), peak);
        curlPeak = std::max(curlPeak, peak);
        std::filesystem::remove_all(serverFolder / "root/www/curl");
        const double taskSeconds = RunUploadTask(context);
        std::filesystem::remove_all(serverFolder / "root/www/tavrin");
        std::printf("round %d: upload task %.2f s (%.0f MB/s), curl -T %.2f s (%.0f MB/s)\n", round, taskSeconds,
                    mb / taskSeconds, curlSeconds, mb / curlSeconds);
        taskTimes.push_back(taskSeconds);
        curlTimes.push_back(curlSeconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::sort(taskTimes.begin(), taskTimes.end());
    std::sort(curlTimes.begin(), curlTimes.end());
    const double medianTask = taskTimes[taskTimes.size() / 2];
    const double medianCurl = curlTimes[curlTimes.size() / 2];
    std::printf("best: upload task %.0f MB/s, curl %.0f MB/s; ratio %.2f\n", mb / taskTimes.front(),
                mb / curlTimes.front(), curlTimes.front() / taskTimes.front());
    std::printf("median: upload task %.0f MB/s, curl %.0f MB/s; throughput ratio task/curl %.2f (goal >= 0.80)\n",
                mb / medianTask, mb / medianCurl, medianCurl / medianTask);
    std::printf("peak memory: this process %.1f MB, curl %.1f MB\n", usage.ru_maxrss / 1024.0, curlPeak / 1024.0);
    catalogue.Close();
    return 0;
}
