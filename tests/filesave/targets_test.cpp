// What the save library decides for one file or several: where symbolic
// links lead, the permission and sticky-folder rules, files that are not
// regular, a failure part-way, and the check made before training.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "filesave/filesave.h"
#include "tests/xml/xml_test_util.h"

// The file a save leaves: a new file gets 0666 less the umask, an
// existing one keeps its own, and a symbolic link keeps pointing to the file
// that now holds the new model.
TEST(Writer, SaveKeepsPermissionBitsAndSymbolicLinks)
{
    namespace fs = std::filesystem;
    std::string folder = scratch("links");
    fs::create_directories(folder + "/real");
    std::string target = folder + "/real/model.xml";
    write_text(target, "old");
    chmod(target.c_str(), 0640);
    fs::create_symlink("real/model.xml", folder + "/relative.xml");
    fs::create_symlink(folder + "/relative.xml", folder + "/chained.xml");
    fs::create_symlink("real/new.xml", folder + "/dangling.xml");
    fs::create_symlink("loop.xml", folder + "/loop.xml");
    mode_t mask = umask(022);
    const struct {
        std::string saved_as;  // the name given to the save
        std::string lands_in;  // the regular file written
        int result;
        unsigned mode;         // permission bits of that file afterwards
        mode_t umask = 022;    // in force during the save: a new file gets 0666 less it
    } cases[] = {
        {target, target, 1, 0640},
        {folder + "/relative.xml", target, 1, 0640},
        {folder + "/chained.xml", target, 1, 0640},
        {folder + "/dangling.xml", folder + "/real/new.xml", 1, 0644},
        {folder + "/fresh.xml", folder + "/fresh.xml", 1, 0644},
        {folder + "/group.xml", folder + "/group.xml", 1, 0664, 002},
        {folder + "/loop.xml", "", 0, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        Handle h;
        XMLcreateNewDoc(&h, ("R" + std::to_string(++round)).c_str());
        umask(c.umask);
        testing::internal::CaptureStderr();
        EXPECT_EQ(XMLsave(&h, c.saved_as.c_str()), c.result) << c.saved_as;
        testing::internal::GetCapturedStderr();
        if (c.result != 1)
            continue;
        EXPECT_EQ(read_text(c.saved_as), "<R" + std::to_string(round) + "/>");
        struct stat info;
        ASSERT_EQ(lstat(c.lands_in.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.saved_as;
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.saved_as;
    }
    umask(mask);
    EXPECT_TRUE(fs::is_symlink(folder + "/relative.xml"));
    EXPECT_TRUE(fs::is_symlink(folder + "/dangling.xml"));
    // Nothing but the files above is left behind.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder + "/real"))
        entries += entry.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 2);
}

// A save that fails part-way (here at a file-size limit) reports failure and
// leaves the old model exactly as it was, with no temporary file behind.
TEST(Writer, FailedSaveLeavesTheOldFileWhole)
{
    namespace fs = std::filesystem;
    std::string folder = scratch("limited");
    fs::create_directories(folder);
    std::string model = folder + "/model.xml";
    write_text(model, "<OLD/>");
    int result = bounded_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Handle h;
        XMLcreateNewDoc(&h, "NEW");
        XMLchangeElement(&h, "/NEW");
        std::string big(100000, 'x');
        XMLchangeOrAddAttribute(&h, "v", big.c_str());
        testing::internal::CaptureStderr();
        int saved = XMLsave(&h, model.c_str());
        bool message = testing::internal::GetCapturedStderr() ==
                       "Can't write the xml file\n" + model + ": File too large\n";
        return saved == 0 && message ? 7 : 1;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(read_text(model), "<OLD/>");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

// Saving to a FIFO or a device is refused at once: the FIFO stays a FIFO and
// nothing waits for a reader.
TEST(Writer, SavesOnlyToRegularFilesAndNeverBlocks)
{
    std::string fifo = scratch("save.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {fifo, "/dev/null", scratch("")};
    for (const auto& path : paths) {
        int result = bounded_child([&] {
            Handle h;
            XMLcreateNewDoc(&h, "R");
            testing::internal::CaptureStderr();
            int saved = XMLsave(&h, path.c_str());
            testing::internal::GetCapturedStderr();
            return saved == 0 ? 7 : 1;
        });
        EXPECT_EQ(result, 7) << path;
    }
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The permission rule, seen by an ordinary user (the test, when it runs as
// root, acts as "nobody" in a child): a read-only model in a folder the user
// may write is refused and kept; a writable model in a folder the user may
// not write is written in place, if the user may read it too; a new file
// there cannot be made. The check made before training answers as the save.
TEST(Writer, SaveFollowsTheFilesOwnPermission)
{
    namespace fs = std::filesystem;
    const uid_t nobody = 65534;
    bool root = geteuid() == 0;
    uid_t actor = root ? nobody : geteuid();
    std::string open = scratch("open"), locked = scratch("locked");
    chmod(scratch("").c_str(), 0755);
    fs::create_directories(open);
    fs::create_directories(locked);
    std::string readOnly = open + "/model.xml", inPlace = locked + "/model.xml";
    std::string writeOnly = locked + "/write-only.xml";
    write_text(readOnly, "<OLD/>");
    write_text(inPlace, "<OLD/>");
    write_text(writeOnly, "<OLD/>");
    chmod(readOnly.c_str(), 0444);
    chmod(writeOnly.c_str(), 0222);
    for (const std::string& p : {open, readOnly, inPlace, writeOnly})
        ASSERT_EQ(chown(p.c_str(), actor, static_cast<gid_t>(-1)), 0) << p;
    chmod(locked.c_str(), 0555);
    struct stat before;
    ASSERT_EQ(stat(inPlace.c_str(), &before), 0);
    int result = bounded_child([&] {
        if (root && (setgid(nobody) != 0 || setuid(nobody) != 0))
            return 2;
        const struct {
            std::string file;
            int result;
        } cases[] = {{readOnly, 0}, {inPlace, 1}, {locked + "/new.xml", 0}, {writeOnly, 0}};
        int failures = 0;
        for (const auto& c : cases) {
            failures += replace_refusal(c.file.c_str()) != (c.result ? "" : "Permission denied");
            Handle h;
            XMLcreateNewDoc(&h, "NEW");
            testing::internal::CaptureStderr();
            int saved = XMLsave(&h, c.file.c_str());
            std::string said = testing::internal::GetCapturedStderr();
            std::string refusal = "Can't write the xml file\n" + c.file + ": Permission denied\n";
            failures += saved != c.result || said != (c.result ? "" : refusal);
        }
        return failures == 0 ? 7 : 1;
    });
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(read_text(readOnly), "<OLD/>");
    EXPECT_EQ(read_text(inPlace), "<NEW/>");
    chmod(writeOnly.c_str(), 0644);
    EXPECT_EQ(read_text(writeOnly), "<OLD/>");
    struct stat info;
    ASSERT_EQ(stat(readOnly.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    ASSERT_EQ(stat(inPlace.c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(locked + "/new.xml"));
    EXPECT_EQ(entries_of(open), std::vector<std::string>{"model.xml"});
    EXPECT_EQ(entries_of(locked), (std::vector<std::string>{"model.xml", "write-only.xml"}));
}

// In a folder with the sticky bit only a file's owner may rename over it,
// so another user who may write (and read) the file writes it in place. In a
// world-writable one a link (the last name or a folder on the path) or a
// file owned neither by the saver nor by the folder's owner is refused, as
// the kernel would refuse it. The check made
// before training answers as the save (skipped when not root).
TEST(Writer, SaveInAStickyFolderFollowsTheKernelRules)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    const uid_t nobody = 65534, other = 4242;
    const gid_t group = 5000;
    const std::string linkRefused =
        "another user's symbolic link in a world-writable sticky folder is not followed";
    const struct {
        const char* what;
        mode_t folderMode;  // the folder's, owned by root and the group
        const char* link;   // model.xml is a link of nobody's to this; "": none
        uid_t fileOwner;    // of the file saved over (model.xml, or what the link names)
        mode_t fileMode;    // 0: there is none
        uid_t saver;        // in the group too when not root
        std::string why;    // "" when the save succeeds
        bool onPath = false;  // the link is the folder "jobs" on the path to model.xml
    } cases[] = {
        {"root's writable file, saved by another user", 01777, "", 0, 0666, nobody, ""},
        {"root's file that another user may write, not read", 01777, "", 0, 0622, nobody,
         "Permission denied"},
        {"another user's link to root's file", 01777, "../victim/secret", 0, 0600, 0, linkRefused},
        {"another user's link to a new file", 01777, "../victim/new", 0, 0, 0, linkRefused},
        {"another user's file", 01777, "", nobody, 0666, 0,
         "another user's file in a world-writable sticky folder is not written"},
        {"the saver's own link", 01777, "../victim/secret", nobody, 0600, nobody, ""},
        {"another user's file in a group's sticky folder", 01770, "", other, 0660, nobody, ""},
        {"another user's link used as a folder", 01777, "../victim", 0, 0600, 0, linkRefused, true},
    };
    chmod(scratch("").c_str(), 0755);
    std::string folder = scratch("sticky"), model = folder + "/model.xml";
    for (const auto& c : cases) {
        for (const std::string& f : {folder, scratch("victim")}) {
            fs::remove_all(f);
            fs::create_directories(f);
        }
        ASSERT_EQ(chown(folder.c_str(), 0, group), 0);
        chmod(folder.c_str(), c.folderMode);
        std::string saved = c.onPath ? folder + "/jobs/model.xml" : model;
        std::string linkName = c.onPath ? folder + "/jobs" : model;
        std::string file = c.onPath ? scratch("victim") + "/model.xml"
                           : *c.link ? folder + "/" + c.link : model;
        if (c.fileMode != 0) {
            write_text(file, "<OLD/>");
            ASSERT_EQ(chown(file.c_str(), c.fileOwner, group), 0);
            chmod(file.c_str(), c.fileMode);
        }
        if (*c.link) {
            fs::create_symlink(c.link, linkName);
            ASSERT_EQ(lchown(linkName.c_str(), nobody, nobody), 0);
        }
        ino_t before = inode_of(file);
        int result = bounded_child([&] {
            if (c.saver != 0 && (setgroups(1, &group) != 0 || setgid(c.saver) != 0 ||
                                 setuid(c.saver) != 0))
                return 2;
            std::string refused = replace_refusal(saved.c_str());
            Handle h;
            XMLcreateNewDoc(&h, "NEW");
            testing::internal::CaptureStderr();
            int result = XMLsave(&h, saved.c_str());
            std::string said = testing::internal::GetCapturedStderr();
            std::string refusal = "Can't write the xml file\n" + saved + ": " + c.why + "\n";
            bool told = said == (c.why.empty() ? "" : refusal);
            return refused == c.why && result == c.why.empty() && told ? 7 : 1;
        });
        EXPECT_EQ(result, 7) << c.what;
        EXPECT_EQ(read_text(file), c.why.empty() ? "<NEW/>" : c.fileMode ? "<OLD/>" : "") << c.what;
        if (c.saver != 0) {  // written in place or refused
            EXPECT_EQ(inode_of(file), before) << c.what;
        }
        EXPECT_EQ(entries_of(folder), std::vector<std::string>{c.onPath ? "jobs" : "model.xml"})
            << c.what;
    }
}

// Several files are replaced together or not at all: a refused second file
// leaves the first as it was, and the reason names the file at fault.
TEST(Writer, SeveralFilesAreReplacedAllOrNone)
{
    namespace fs = std::filesystem;
    std::string folder = scratch("pair");
    fs::create_directories(folder + "/second");
    write_text(folder + "/first", "old");
    size_t failed = 9;
    std::string why;
    EXPECT_FALSE(replace_files({{folder + "/first", "new"}, {folder + "/second", "new"}},
                               &failed, &why));
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(why, "Is a directory");
    EXPECT_EQ(read_text(folder + "/first"), "old");
    fs::remove(folder + "/second");
    EXPECT_TRUE(replace_files({{folder + "/first", "one"}, {folder + "/second", "two"}},
                              &failed, &why));
    EXPECT_EQ(read_text(folder + "/first"), "one");
    EXPECT_EQ(read_text(folder + "/second"), "two");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        entries += entry.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 2);
}

// The test a long job runs before it starts: a file that does not exist yet
// needs a name and a folder that exists and takes new files.
TEST(Writer, ReplaceRefusalCoversFilesNotYetMade)
{
    namespace fs = std::filesystem;
    std::string folder = scratch("refusal");
    fs::create_directories(folder + "/sub");
    write_text(folder + "/plain", "x");
    fs::remove(folder + "/to-missing");
    fs::remove(folder + "/to-new");
    fs::create_symlink("gone/model.xml", folder + "/to-missing");
    fs::create_symlink("sub/model.xml", folder + "/to-new");
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {"", "the file name is empty"},
        {folder + "/sub/new.xml", ""},
        {folder + "/plain", ""},
        {folder + "/no/such/new.xml", "No such file or directory"},
        {folder + "/plain/new.xml", "Not a directory"},
        {folder + "/sub", "Is a directory"},
        {folder + "/to-missing", "No such file or directory"},
        {folder + "/to-new", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace_refusal(c.path.c_str()), c.why) << c.path;
}

// A reader never opens anything but a regular file, even when the name is a
// link swapped between a model and a FIFO while it reads: no read ever
// opens the FIFO (inotify sees every open for reading; an open as a path
// only, which opens nothing, it does not see on kernels this test runs on).
TEST(Writer, ReadsNeverOpenASwappedInFifo)
{
    namespace fs = std::filesystem;
    std::string folder = scratch("swapped");
    fs::create_directories(folder);
    std::string model = folder + "/model.xml", fifo = folder + "/fifo", link = folder + "/link";
    write_text(model, "<M/>");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    char events[4096];
    int probe = open(fifo.c_str(), O_PATH | O_CLOEXEC);
    close(probe);
    if (read(watch, events, sizeof events) > 0)
        GTEST_SKIP() << "this kernel reports opens as a path only";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (unsigned round = 0; !done; ++round) {
            std::string next = link + ".next";
            unlink(next.c_str());
            if (symlink(round % 2 ? "fifo" : "model.xml", next.c_str()) == 0)
                rename(next.c_str(), link.c_str());
        }
    });
    int regular = 0, refused = 0;
    for (int read = 0; read < 100000; ++read) {
        std::string refusal;
        int fd = open_regular_file(link.c_str(), &refusal);
        regular += fd >= 0 ? 1 : 0;
        refused += refusal == "not a regular file" ? 1 : 0;
        if (fd >= 0)
            close(fd);
    }
    done = true;
    swapper.join();
    EXPECT_LT(read(watch, events, sizeof events), 1);
    EXPECT_GT(regular, 0);
    EXPECT_GT(refused, 0);
    close(watch);
}
