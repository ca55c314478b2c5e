#!/usr/bin/env bash
# Installs what is missing, builds the optimised and the sanitizer builds and
# runs the whole test suite on both, then the tests of the threaded code on
# the thread-sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZUNO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The tests of the code that runs on threads: the thread team and the array
# names, the thread setup and the runs on threads, the factorisations and
# their moves, the ordering made ahead and the out-of-core factor files, the
# threaded matrix build and products, the preprocessing and the
# post-processing writers on threads, the signals and the interruption of a
# run, the runs under memory,
# task and signal limits, the BLAS buffers of threads called at once, the
# output units (a replaced file is freed on a thread of its own), the
# penalty pass of the boundary conditions, the eigen library's products on
# threads, the releases beside the run, the mirrored stiffness built on
# threads, the grillage solved on them and the factorisation of the joints'
# ties through multipliers.
threaded='^(ThreadTeam|Array|ThreadSetup|ThreadsRun|SupernodalFactor|SparseSolver|FactorisationMoves|OrderAhead|FactorFiles'
threaded+='|UpperTriangleProduct|ThreadedBuild|RowCouplingCounts|StructuralPattern|PreprocessingThreads|PostWriter[A-Za-z]*|Post/WriterGolden'
threaded+='|Units|BcPenalty|RunProcess|RunInterruption/SignalAtAPoint|SignalAfterTheRecord|Interruption|RunLimits|BlasBuffers'
threaded+='|EigenLibraryProducts|ReleaseBeside|MirroredAssembly|GrillageSolve|MultiplierFactor)[./]'

bash scripts/setup.sh Release
ctest --test-dir build/release --output-on-failure -j "$jobs"

bash scripts/setup.sh Sanitize
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# A report fails the test that met it, in the test program or in a run of
# the program it started (exit status 66).
bash scripts/setup.sh Tsan
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R "$threaded"
