// merovane_bench: every benchmark of the generation and the host, then the
// goals' ratios from this run's medians. Takes Google Benchmark's flags;
// scripts/bench.sh runs it with repetitions.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "generation_bench.h"
#include "ratio_reporter.h"
#include "reader_bench.h"
#ifdef MEROVANE_BENCH_HOST
#include "core/freed_memory.h"
#include "host_bench.h"
#endif
#ifdef MEROVANE_BENCH_WATCH
#include "watch_bench.h"
#endif

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterGenerationBenchmarks();
  bench::RegisterReaderBenchmarks();
#ifdef MEROVANE_BENCH_HOST
  // The host program's heap, as its main sets it up.
  KeepFreedMemory();
  bench::RegisterHostBenchmarks();
#endif
#ifdef MEROVANE_BENCH_WATCH
  bench::RegisterWatchBenchmarks();
#endif
  std::vector<bench::RatioGoal> ratios;
  for (const char* shape : {"33x33", "65x17", "129x9"}) {
    const std::string round = std::string("round/") + shape;
    ratios.push_back({"whole call / (floor read + floor compute), " + round, "WholeCall/" + round,
                      {"Floor/Read", "Floor/Compute/" + round}, 1.5});
  }
  for (const char* shape : {"33x33", "65x17", "129x9"}) {
    const std::string round = std::string("round/") + shape;
    ratios.push_back({"Execute / floor compute, " + round, "Execute/" + round, {"Floor/Compute/" + round}, 1.2});
  }
  for (const char* shape : {"33x33", "65x17", "129x9"}) {
    const std::string round = std::string("round/") + shape, hexagon = std::string("hexagon/") + shape;
    ratios.push_back({"polygon whole call / round whole call, " + std::string(shape), "WholeCall/" + hexagon,
                      {"WholeCall/" + round}, 2.0});
  }
  // No goal: what a change of settings costs once, against the calls after it.
  for (const char* shape : {"round/33x33", "round/65x17", "round/129x9", "hexagon/33x33", "hexagon/65x17",
                            "hexagon/129x9"}) {
    ratios.push_back({"new Type or Count: first call / whole call, " + std::string(shape),
                      "WholeCallNewType/" + std::string(shape), {"WholeCall/" + std::string(shape)}, std::nullopt});
  }
  for (const char* shape : {"hexagon/33x33", "hexagon/65x17", "hexagon/129x9"}) {
    ratios.push_back({"new Twsit: first call / whole call, " + std::string(shape),
                      "WholeCallNewTwist/" + std::string(shape), {"WholeCall/" + std::string(shape)}, std::nullopt});
  }
  // The host's figures, each against the whole call of the same run; the
  // process's is set against another build's program
  // (MEROVANE_BENCH_BASELINE_HOST).
  const std::vector<std::string> call{"WholeCall/round/33x33"};
  ratios.push_back({"host mesh build / whole call, round/33x33", "Host/MeshBuild", call, 2.0});
  ratios.push_back({"host mesh build, general passes / whole call, round/33x33", "Host/MeshBuildGeneralPasses", call,
                    std::nullopt});
  ratios.push_back({"host mesh build + .glb write / whole call, round/33x33", "Host/MeshBuildAndGlbWrite", call, 5.0});
  // Smoothing 4 times over gives 16 times the points: it may cost no more
  // than 16 plain builds.
  ratios.push_back({"host mesh build smoothed x4 / plain build, round/33x33", "Host/MeshBuildSmoothed4",
                    {"Host/MeshBuild"}, 16.0});
  ratios.push_back(
      {"host call + mesh build / whole call, round/33x33", "Host/WholeCallAndMeshBuild", call, std::nullopt});
  ratios.push_back({"generate -o x.glb process / whole call", "Host/GlbProcess", call, std::nullopt});
  // The three processes no slower than the program they are set against:
  // the .glb without the heavy module, the .3mf and the .png with it.
  for (const auto& [what, name] : {std::pair{"generate -o x.glb", "GlbProcess"},
                                   std::pair{"generate -o x.3mf", "ThreeMfProcess"},
                                   std::pair{"preview -o x.png", "PictureProcess"}}) {
    const std::string process = "Host/" + std::string(name);
    ratios.push_back({std::string(what) + " process / baseline program's", process, {process + "/baseline"}, 1.0});
  }
  // Cheap enough to run on every generation and in the live view.
  for (const char* shape : {"round/33x33", "round/129x9"}) {
    ratios.push_back({"self-intersection check / whole call, " + std::string(shape),
                      "Host/SelfIntersection/" + std::string(shape), {"WholeCall/" + std::string(shape)}, 10.0});
  }
  for (const char* shape : {"round/33x33", "round/129x9"}) {
    ratios.push_back({"generic self-intersection check / whole call, " + std::string(shape),
                      "Host/SelfIntersectionGeneric/" + std::string(shape), {"WholeCall/" + std::string(shape)},
                      std::nullopt});
  }
  // In step with the mesh: the finer ring has 16 times the default ring's
  // triangles.
  ratios.push_back({"self-intersection check, finer ring 129x129 / default ring", "Host/SelfIntersection/finer/129x129",
                    {"Host/SelfIntersection/round/33x33"}, 20.0});
  ratios.push_back({"generic check, finer ring 129x129 / default ring", "Host/SelfIntersectionGeneric/finer/129x129",
                    {"Host/SelfIntersectionGeneric/round/33x33"}, std::nullopt});
  const std::vector<bench::TimeGoal> times{{"cold first call after dlopen", "Cold/FirstCall", 2e6}};
  bench::RatioReporter reporter(std::move(ratios), times);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
