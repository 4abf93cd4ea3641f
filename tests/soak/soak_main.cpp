// The soak program: several processes on one table under contention, writers killed at random
// moments, and damaged copies of the table; its last line gives the figures. Without
// arguments it runs about a minute; the first argument sets the seconds, and "--plant" with
// a fault's name after it plants that fault (in debugging builds) to show the soak fails. The
// worker processes are this program again, started with --writer, --reader or --damage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/soak/soak_damage.h"
#include "tests/soak/soak_run.h"
#include "tests/soak/soak_worker.h"

namespace {

std::string NewFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zeltim-soak-XXXXXX").string();
  return std::string(mkdtemp(pattern.data())) + "/";
}

std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace zeltim::soak;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--writer" || mode == "--reader") StopOnTerminate();
  if (mode == "--writer" && argc == 6) {
    const std::string phase = argv[5];
    return RunWriter(argv[2], std::atoi(argv[3]), std::atof(argv[4]),
                     phase == "crash"  ? TWriterMode::Crash
                     : phase == "full" ? TWriterMode::FullDisk
                                       : TWriterMode::Contention);
  }
  if (mode == "--reader" && argc == 6)
    return RunReader(argv[2], std::atoi(argv[3]), std::atof(argv[4]),
                     std::string(argv[5]) == "strict");
  if (mode == "--damage" && argc == 3) return RunDamageCase(argv[2]);

  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  // A fault planted on purpose (debugging builds only), in every process of the run: the
  // soak must fail.
  const std::string planted = argc == 4 && std::string(argv[2]) == "--plant" ? argv[3] : "";
  if (seconds <= 0 || (argc > 2 && planted.empty())) {
    std::fprintf(stderr, "usage: %s [seconds [--plant fault]]\n", argv[0]);
    return 2;
  }
  if (!planted.empty()) setenv("ZELTIM_PLANTED_FAULT", planted.c_str(), 1);
  const std::string folder = NewFolder();
  const std::string table = folder + "table/";
  const std::string damage = folder + "damage/";
  std::filesystem::create_directories(table);
  std::filesystem::create_directories(damage);

  // Three twentieths of the time without kills, half with, three twentieths with failing
  // writes, the rest for the damage pass.
  TSoakFigures figures;
  RunSoak(ThisProgram(), table, seconds * 0.15, seconds * 0.5, seconds * 0.15, figures);
  TDamageFigures damaged;
  if (figures.CorruptTablesLeft == 0) {
    RunDamage(ThisProgram(), table, damage, seconds * 0.2, damaged);
  }
  for (const auto& [moment, counts] : figures.KillMoments) {
    std::printf("kills during %s: %lld, before a check not valid: %lld\n", moment.c_str(),
                static_cast<long long>(counts.first), static_cast<long long>(counts.second));
  }
  std::printf(
      "damage: %lld cases, %lld with a damaged data header refused by repair, %lld untouched rows "
      "lost, %lld faults\n",
      static_cast<long long>(damaged.Cases), static_cast<long long>(damaged.HeaderRefused),
      static_cast<long long>(damaged.RowsLost), static_cast<long long>(damaged.Faults));
  int64_t faults = figures.Faults + damaged.Faults;
  if (figures.RowsSeenByReaders == 0) {
    std::printf("the readers were shown no rows\n");
    ++faults;
  }
  std::printf("faults: %lld\n", static_cast<long long>(faults));
  const double perSecond = figures.Seconds > 0 ? double(figures.Operations) / figures.Seconds : 0;
  std::printf("operations per second: %.0f\n", perSecond);
  const bool sound = faults == 0 && figures.RecordsLost == 0 && damaged.RowsLost == 0 &&
                     figures.ChecksNotValid == 0 && figures.CorruptTablesLeft == 0;
  if (!planted.empty()) {
    std::printf(sound ? "the planted fault %s went unnoticed\n"
                      : "the soak failed with the planted fault %s\n",
                planted.c_str());
  }
  if (sound)
    std::filesystem::remove_all(folder);
  else
    std::printf("the soak's files are kept in %s\n", folder.c_str());
  std::printf(
      "soak: processes %d, operations %lld, reader passes %lld, rows seen by readers %lld, kills "
      "%lld, checks not valid %lld, failed-write changes %lld, records lost %lld, corrupt "
      "tables left %lld\n",
      figures.Processes, static_cast<long long>(figures.Operations),
      static_cast<long long>(figures.ReaderPasses),
      static_cast<long long>(figures.RowsSeenByReaders), static_cast<long long>(figures.Kills),
      static_cast<long long>(figures.ChecksNotValid), static_cast<long long>(figures.FailedWrites),
      static_cast<long long>(figures.RecordsLost + damaged.RowsLost),
      static_cast<long long>(figures.CorruptTablesLeft));
  return sound && planted.empty() ? 0 : 1;
}
