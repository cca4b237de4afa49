// The path built-ins as game code calls them: answers for present and missing paths, the edits,
// and the errors of misuse.
#include "Function/Call.h"

#include "Files/Motion/Motion_Functions.h"
#include "Files/Path/Path_Main.h"

using namespace call;

namespace {

class PathBuiltins : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitPathFunctions();
        InitMotionFunctions();
    }
    void SetUp() override { Path_Clear(); }
    void TearDown() override { Path_Clear(); }
};

TEST_F(PathBuiltins, AnswersEditsAndErrors) {
    Check({
        {"path_add", {}, R(0)},
        {"path_add_point", {0, 0, 0, 100}, R(0)},
        {"path_add_point", {0, 100, 0, 50}, R(0)},
        {"path_set_closed", {0, 0}, R(0)},
        {"path_get_length", {0}, R(100)},
        {"path_get_number", {0}, R(2)},
        {"path_get_point_speed", {0, 1}, R(50)},
        {"path_get_point_x", {0, 7}, R(0)},  // beyond the points: the default point
        {"path_get_x", {0, 0.25}, R(25)},
        {"path_get_speed", {0, 0.5}, R(75)},
        {"path_get_name", {0}, S("__newpath0")},
        {"path_name", {5}, S("<undefined>")},
        {"path_set_kind", {0, 7}, R(0)},
        {"path_get_kind", {0}, R(0)},
        {"path_set_precision", {0, 40}, R(0)},
        {"path_get_precision", {0}, R(8)},
        {"path_append", {0, 0}, R(0)},  // onto itself: the points double
        {"path_get_number", {0}, R(4)},
        {"path_insert_point", {0, 5, 1, 1, 1}, R(0)},  // past the end: nothing
        {"path_delete_point", {0, 3}, R(0)},
        {"path_change_point", {0, 2, 9, 9, 9}, R(0)},
        {"path_get_point_y", {0, 2}, R(9)},
        {"path_shift", {0, 1, 2}, R(0)},
        {"path_get_point_x", {0, 0}, R(1)},
        {"path_duplicate", {0}, R(1)},
        {"path_reverse", {1}, R(0)},
        {"path_get_point_x", {1, 0}, R(10)},
        {"path_clear_points", {1}, R(0)},
        {"path_get_number", {1}, R(0)},
        // Missing paths: -1 from the queries, silence from the edits.
        {"path_exists", {9}, R(0)},
        {"path_get_length", {9}, R(-1)},
        {"path_get_point_x", {9, 0}, R(-1)},
        {"path_get_y", {9, 0.5}, R(-1)},
        {"path_get_closed", {9}, R(-1)},
        {"path_rotate", {9, 90}, R(0)},
        {"path_scale", {9, 2, 2}, R(0)},
        // Misuse that game code hears of.
        {"path_duplicate", {9}, R(0), "Trying to duplicate non-existing path."},
        {"path_assign", {1, 1}, R(0), "Error assigning a path."},
        {"path_assign", {1, 9}, R(0), "Error assigning a path."},
        {"path_append", {9, 0}, R(0), "Appending to non-existing path."},
        {"path_append", {0, 9}, R(0), "Appending a non-existing path."},
        {"path_delete", {9}, R(0), "Trying to delete non-existing path."},
        {"path_delete", {1}, R(1)},
        {"path_exists", {1}, R(0)},
        {"path_add", {}, R(2)},  // the deleted slot is not reused
        {"path_assign", {1, 0}, R(0)},  // into the deleted slot
        {"path_get_number", {1}, R(3)},
        // The grid built-ins refuse sizes that would divide by zero or allocate without bound.
        {"mp_grid_create", {0, 0, 0, 10, 8, 8}, R(-1)},
        {"mp_grid_create", {0, 0, 10, 10, 0, 8}, R(-1)},
        {"mp_grid_create", {0, 0, 1e9, 1e9, 8, 8}, R(-1)},
        {"mp_grid_create", {0, 0, 10, 10, 8, 8}, R(0)},
        {"mp_grid_path", {0, 9, 1, 1, 50, 50, 0}, R(0), "Trying to assign to a non-existing path."},
        {"mp_grid_path", {0, 0, 1, 1, 50, 50, 0}, R(1)},
        {"mp_grid_path", {4, 0, 1, 1, 50, 50, 0}, R(0)},
        {"mp_grid_destroy", {0}, R(0)},
    });
}

}  // namespace
