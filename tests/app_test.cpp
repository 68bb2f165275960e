// The application object without a display: the poll that ends a worker and opens the dialog
// that follows a deletion with failures.

#include "app.h"
#include "session_access.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "deletion_guard.h"
#include "gate_mount.h"
#include "i18n.h"
#include "test_support.h"

namespace {

TEST(app_test, a_finished_deletion_with_failures_opens_the_dialog_once) {
    I18n::instance().set_language("en");
    App app;
    ScanSession& s = app.session();
    ScanSessionTestAccess::set_failed(s, {"/x/a", "/x/b"});
    ScanSessionTestAccess::set_cleaning(s, true);
    ScanSessionTestAccess::start_worker(s, [] {});
    while (s.worker_running())
        std::this_thread::yield();
    app.on_poll();

    const ViewState& v = app.view();
    EXPECT_FALSE(s.cleaning());
    EXPECT_FALSE(ScanSessionTestAccess::worker_exists(s));
    EXPECT_EQ(v.m_overlay, Overlay::Dialog);
    EXPECT_EQ(v.m_dialog_title, "Could not delete everything");
    EXPECT_EQ(v.m_dialog_message.rfind("2 items could not be deleted here.\n", 0), 0u);
    ASSERT_EQ(v.m_dialog_buttons.size(), 2u);
    EXPECT_EQ(v.m_dialog_buttons[0].id, kDialogShowManualList);
    EXPECT_EQ(v.m_dialog_buttons[0].label, "Show the list");
    EXPECT_FALSE(v.m_dialog_buttons[0].cancel);
    EXPECT_EQ(v.m_dialog_buttons[1].id, kDialogDismiss);
    EXPECT_TRUE(v.m_dialog_buttons[1].cancel);
    EXPECT_FALSE(ScanSessionTestAccess::failed_dialog_pending(s));
    EXPECT_EQ(s.failed_paths().size(), 2u);  // kept for the remove-by-hand list

    // The dialog is shown once: the next tick finds nothing pending.
    app.view().m_overlay = Overlay::None;
    app.on_poll();
    EXPECT_EQ(app.view().m_overlay, Overlay::None);

    // A deletion without failures opens nothing.
    App quiet;
    ScanSession& q = quiet.session();
    ScanSessionTestAccess::start_worker(q, [] {});
    while (q.worker_running())
        std::this_thread::yield();
    quiet.on_poll();
    EXPECT_EQ(quiet.view().m_overlay, Overlay::None);
}

// Closing the window while a confirmed deletion waits for the scan does not drop it: the scan is
// cancelled, the deletion starts, and the program ends with it, as with any running deletion.
TEST(app_test, quitting_starts_the_deletion_that_waits_for_the_scan) {
    I18n::instance().set_language("en");
    App app;
    ScanSession& s = app.session();
    Item item;
    item.path = "/nowhere/quit-test/item";
    item.name = "item";
    std::vector<CatState> cats;
    cats.emplace_back(CategoryDef{});
    cats.back().set_items({item});
    cats.back().toggle(0);
    s.replace_model(std::move(cats));
    // A scan that runs until it is cancelled.
    ScanSessionTestAccess::set_scanning(s, true);
    ScanSessionTestAccess::start_worker(s, [&s] {
        while (!s.cancelled())
            std::this_thread::yield();
    });
    ASSERT_TRUE(s.request_clean());
    ASSERT_TRUE(s.clean_queued());
    app.quit();
    EXPECT_FALSE(s.clean_queued());
    EXPECT_FALSE(s.scanning());
    EXPECT_TRUE(s.cleaning());
    while (!s.poll().ended)
        std::this_thread::yield();
    EXPECT_FALSE(s.cleaning());
}

// Quitting while a deletion is stuck in a folder that stopped answering: the window goes, the
// stuck item gives up at its deadline, the items after it are not tried, and the process ends
// though the file system still holds the thread that asked it. Each item holds a gate file
// system mounted after the mount table was read, so the walk has to ask it. The child ends itself
// by an alarm if it hangs.
TEST(app_test, quitting_during_a_stuck_deletion_ends_the_process) {
    test_support::TempDir home;
    for (const char* item : {".cache/pip", ".cache/yarn"}) {
        test_support::write_file(home / (std::string(item) + "/f"), "x");
        std::filesystem::create_directories(home / (std::string(item) + "/gate"));
    }
    const int rc = test_support::in_child([&] {
        ::alarm(120);
        ::unsetenv("SNAP");
        ::setenv("HOME", home.path().c_str(), 1);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return 77;
        }
        I18n::instance().set_language("en");
        CHILD_CHECK(!deletion_guard::is_protected(home / ".cache/pip"));
        test_support::GateMount first(home / ".cache/pip/gate", home / "pip.log", true);
        test_support::GateMount second(home / ".cache/yarn/gate", home / "yarn.log", true);
        CHILD_CHECK(first.ready() && second.ready());
        {
            App app;
            ScanSession& s = app.session();
            {
                CategoryDef def;
                def.id = "pipCache";
                CatState pip(def);
                pip.set_items({Item{home / ".cache/pip", "pip", "", 0, 10, true},
                               Item{home / ".cache/yarn", "yarn", "", 0, 10, true}});
                pip.toggle(0);
                pip.toggle(1);
                s.replace_model({std::move(pip)});
            }
            ScanSessionTestAccess::set_item_deadline(s, 5.0);
            app.start_deletion();
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (first.held() == 0 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            CHILD_CHECK(first.held() > 0);
            app.quit();
            CHILD_CHECK(app.quitting());
            while (s.worker_running())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            CHILD_CHECK(second.held() == 0);
            CHILD_CHECK(first.running());
        }
        return 0;
    });
    ASSERT_NE(rc, 77) << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

}  // namespace
