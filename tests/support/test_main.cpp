// The test programs' entry point: GoogleTest's own run, with an exit status
// that ctest can tell apart. A run in which a test failed ends with 1. A
// run that selected no test at all also ends with 1, since a check that ran
// nothing has checked nothing (a shard of a sharded run may rightly be
// empty). A run in which a test skipped, and none failed, ends with 77,
// which ctest reports as skipped rather than passed (SKIP_RETURN_CODE).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SKIPPED = 77;

bool sharded() {
    const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
    return shards != nullptr && std::atoi(shards) > 1;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status != 0 || GTEST_FLAG_GET(list_tests))
        return status;
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (run.test_to_run_count() == 0 && !sharded()) {
        std::fprintf(stderr, "No test was selected: nothing was checked.\n");
        return 1;
    }
    return run.skipped_test_count() > 0 ? SKIPPED : 0;
}
