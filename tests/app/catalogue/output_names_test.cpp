/*
 * Tests MakeUniqueOutputName, which chooses where a batch writes each output in the out folder. A
 * free base name is kept, with its last extension replaced by ".tif". A name the batch holds, or
 * one read as a sibling by the batch's own images, is numbered _2, _3 and so on without asking. A
 * name that collides only with an unrelated file goes to a FileExistsQuestion, unless the batch
 * flags already answer it. The fixture's Name runs one naming with the outputs recorded so far,
 * the flags, the scripted question and the sibling-reader map; Written records an output the way a
 * batch would. FolderNameIndex and BatchFiles are checked against pw::filesSharingSiblings and
 * IsSameFile.
 */
#include "output_names.h"

#include "catalogue_paths.h"
#include "folder_name_index.h"
#include "sibling_names.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

namespace {

// Answers from a script and notes every question.
class ScriptedQuestion : public FileExistsQuestion {
public:
    // Each call records the path it shows and takes the next scripted answer. An empty script
    // fails the test and answers Cancel, so the naming stops instead of going on.
    int Ask(const ExistingOutput& existing) override {
        asked.push_back(existing.path);
        if (answers.empty())
            ADD_FAILURE() << "unexpected question about " << existing.path;
        const int answer = answers.empty() ? Cancel : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<std::string> asked;
};

struct Outcome {
    bool write;
    std::string name;
    std::string path;
    bool cancel;
};

class OutputNamesTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(out_); }
    Outcome Name(const std::string& input, std::vector<std::string> images = {}) {
        // name and cancel start at values the call must overwrite ("left" and true), so each test
        // sees what MakeUniqueOutputName set; path starts as the input path.
        Outcome outcome{false, "left", input, true};
        BatchFiles batch(images);
        // Outputs passed to Written earlier join the batch, as in a batch that goes on writing.
        for (const std::string& output : written_)
            batch.Add(output);
        outcome.write = MakeUniqueOutputName(
            batch, outcome.name, outcome.path, out_, flags_, outcome.cancel, question_,
            [this](const std::string& path) {
                const auto found = readers_.find(path);
                return found == readers_.end() ? SiblingReaders{} : found->second;
            });
        return outcome;
    }
    // What a batch does with a written output: the file appears and the
    // batch holds it.
    void Written(const Outcome& outcome) {
        folder_.write("out/" + outcome.name, "tif");
        written_.push_back(outcome.path);
    }
    std::string Out(const std::string& name) const { return out_ + "/" + name; }

    TempFolder folder_;
    std::string out_ = folder_.path("out");
    OutputBatchFlags flags_;
    std::vector<std::string> written_;
    ScriptedQuestion question_;
    // Output path -> the other images that read its siblings.
    std::map<std::string, SiblingReaders> readers_;
};

TEST_F(OutputNamesTest, FreeNameKeepsTheBaseName) {
    // Only the last extension is replaced: "c.d.ecw" gives "c.d.tif", and a name with no extension
    // gets ".tif" added.
    for (const auto& [input, name] : {std::pair{"/in/a.tif", "a.tif"},
                                      {"/in/b.sid", "b.tif"},
                                      {"/in/c.d.ecw", "c.d.tif"},
                                      {"/in/noext", "noext.tif"}}) {
        const Outcome o = Name(input);
        EXPECT_TRUE(o.write);
        EXPECT_EQ(o.name, name);
        EXPECT_EQ(o.path, Out(name));
        EXPECT_FALSE(o.cancel);
    }
    // With a trailing separator on the out folder, the resulting path still has a single '/'
    // before the name.
    out_ += "/";
    EXPECT_EQ(Name("/in/a.tif").path, folder_.path("out/a.tif")) << "a trailing '/' is not doubled";
    EXPECT_TRUE(question_.asked.empty());
}

TEST_F(OutputNamesTest, OutputsThatWouldReplaceTheBatchsOwnFilesAreRenamed) {
    // The input lies in the out folder itself, so "a.tif" is the batch's own file and numbering
    // starts at _2. Once a_2.tif exists on disk, the next call moves on to a_3.tif.
    const std::string input = folder_.write("out/a.tif", "input");
    const Outcome first = Name(input);
    EXPECT_TRUE(first.write);
    EXPECT_EQ(first.name, "a_2.tif");
    EXPECT_EQ(first.path, Out("a_2.tif"));
    folder_.write("out/a_2.tif", "x");
    EXPECT_EQ(Name(input).name, "a_3.tif");

    folder_.write("out/b.tif", "another input");
    // The batch's images include Out("B.TIF"), which differs from out/b.tif only in letter case,
    // so b.tif counts as the batch's own and is renamed without a question.
    EXPECT_EQ(Name("/in/b.tif", {"/in/x.tif", Out("B.TIF")}).name, "b_2.tif");

    folder_.write("out/c.tif", "written earlier in this batch");
    // An output written earlier in the batch also blocks its name, even for an input from another
    // folder.
    written_.push_back(Out("c.tif"));
    EXPECT_EQ(Name("/other/c.tif").name, "c_2.tif");
    EXPECT_TRUE(question_.asked.empty());
}

struct AnswerCase {
    int answer;
    bool write;
    const char* name;
    bool cancel;
    OutputBatchFlags flags;
};

TEST_F(OutputNamesTest, EachAnswerToTheQuestion) {
    // Each row gives the answer, whether the file is written, under which name, whether the batch
    // is cancelled, and the flags that stay set for the rest of the batch. Only the three ...All
    // answers set a flag, and the unknown answers 7 and -1 behave as No.
    const AnswerCase cases[] = {
        {FileExistsQuestion::Yes, true, "u.tif", false, {}},
        {FileExistsQuestion::No, false, "", false, {}},
        {FileExistsQuestion::YesToAll, true, "u.tif", false, {true, false, false}},
        {FileExistsQuestion::NoToAll, false, "", false, {false, true, false}},
        {FileExistsQuestion::Cancel, false, "", true, {}},
        {FileExistsQuestion::Rename, true, "u_2.tif", false, {}},
        {FileExistsQuestion::RenameAll, true, "u_2.tif", false, {false, false, true}},
        {7, false, "", false, {}},
        {-1, false, "", false, {}},
    };
    folder_.write("out/u.tif", "unrelated");
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Flags are reset for each case so each answer is judged alone; u.tif stays on disk, so
        // every case asks about it.
        flags_ = {};
        question_.answers = {c.answer};
        const Outcome o = Name("/in/u.tif");
        EXPECT_EQ(o.write, c.write);
        EXPECT_EQ(o.name, c.name);
        EXPECT_EQ(o.cancel, c.cancel);
        if (o.write) {
            EXPECT_EQ(o.path, Out(o.name));
        }
        EXPECT_EQ(flags_.overwriteAll, c.flags.overwriteAll);
        EXPECT_EQ(flags_.skipAll, c.flags.skipAll);
        EXPECT_EQ(flags_.renameAll, c.flags.renameAll);
    }
    // Every case, the unknown answers included, asks exactly once, always about Out("u.tif").
    EXPECT_EQ(question_.asked, std::vector<std::string>(std::size(cases), Out("u.tif")));
}

TEST_F(OutputNamesTest, BatchFlagsAnswerInOrderWithoutAsking) {
    folder_.write("out/u.tif", "unrelated");
    // When several flags are set, overwriteAll wins over renameAll and renameAll wins over
    // skipAll. So {true,true,true} keeps u.tif, {false,true,true} renames it and
    // {false,true,false} skips it.
    flags_ = {true, true, true};
    EXPECT_EQ(Name("/in/u.tif").name, "u.tif");
    flags_ = {false, true, true};
    EXPECT_EQ(Name("/in/u.tif").name, "u_2.tif");
    flags_ = {false, true, false};
    EXPECT_FALSE(Name("/in/u.tif").write);
    EXPECT_TRUE(question_.asked.empty());
}

TEST_F(OutputNamesTest, AnswersForTheRestOfTheBatchAreCarriedOver) {
    for (const char* name :
         {"p.tif", "q.tif", "q_2.tif", "r.tif", "out.tif", "out_2.tif", "out_3.tif"})
        folder_.write(std::string("out/") + name, "unrelated");
    // Trace: p.tif collides and Yes overwrites it. q.tif collides and RenameAll sets the flag, so
    // nothing more is asked. q.tif becomes q_3.tif because q_2.tif exists, r.tif becomes r_2.tif,
    // out.tif becomes out_4.tif, s.tif is free, and /in2/p.tif becomes p_2.tif because p.tif was
    // written earlier in this batch.
    question_.answers = {FileExistsQuestion::Yes, FileExistsQuestion::RenameAll};

    const char* const inputs[] = {"/in/p.tif",   "/in/q.tif", "/in/r.tif",
                                  "/in/out.tif", "/in/s.tif", "/in2/p.tif"};
    const char* const names[] = {"p.tif", "q_3.tif", "r_2.tif", "out_4.tif", "s.tif", "p_2.tif"};
    for (size_t i = 0; i < std::size(inputs); ++i) {
        const Outcome o = Name(inputs[i]);
        ASSERT_TRUE(o.write) << inputs[i];
        EXPECT_EQ(o.name, names[i]);
        EXPECT_EQ(o.path, Out(names[i]));
        Written(o);
    }
    EXPECT_EQ(question_.asked, (std::vector<std::string>{Out("p.tif"), Out("q.tif")}));

    // A new batch starts with cleared flags and asks again.
    flags_ = {};
    question_.answers = {FileExistsQuestion::YesToAll};
    written_.clear();
    EXPECT_EQ(Name("/in/r.tif").name, "r.tif");
    EXPECT_EQ(Name("/in/q.tif").name, "q.tif");
    EXPECT_EQ(question_.asked.size(), 3u);
}

// Another image that reads the world file an output would write makes the
// output's name collide as an existing file of that name does: renamed
// without asking when that image is the batch's own, asked about (naming
// the file shown) otherwise, and skipped by the numbered names as well.
TEST_F(OutputNamesTest, AnImageReadingTheOutputsWorldFileMakesItsNameCollide) {
    const std::string input = folder_.write("out/a.tiff", "input");
    // Each readers_ value holds the images that read the output's siblings, then the file named
    // when asking. The batch's own input a.tiff reads a.tfw, so a.tif is renamed silently. a_2.tif
    // is read by a_2.TIF, so the numbered name is skipped as well, giving a_3.tif.
    readers_[Out("a.tif")] = {{input}, Out("a.tfw")};
    readers_[Out("a_2.tif")] = {{Out("a_2.TIF")}, Out("a_2.TIF")};
    const Outcome own = Name(input);
    EXPECT_TRUE(own.write);
    EXPECT_EQ(own.name, "a_3.tif") << "a.tiff and a_2.TIF keep their world files";

    readers_[Out("b.tif")] = {{Out("b.TIFF")}, Out("b.tfw")};
    // The reader b.TIFF is one of the batch's images, so b.tif is renamed without asking.
    EXPECT_EQ(Name("/in/b.png", {"/in/x.tif", Out("b.TIFF")}).name, "b_2.tif");

    // An output that exists and whose world file the input reads.
    folder_.write("out/c.tif", "unrelated");
    const std::string c = folder_.write("out/c.tiff", "input");
    // c.tif exists and is unrelated, but the input being named reads its world file. That makes
    // the collision the batch's own: it is renamed and nothing is asked.
    readers_[Out("c.tif")] = {{c}, Out("c.tfw")};
    EXPECT_EQ(Name(c).name, "c_2.tif");
    EXPECT_TRUE(question_.asked.empty());

    // d.tiff is not in the batch, so each naming asks, showing d.tfw rather than d.tif. No skips
    // the file, Yes keeps d.tif, and Rename gives d_2.tif.
    readers_[Out("d.tif")] = {{Out("d.tiff")}, Out("d.tfw")};
    for (const int answer :
         {FileExistsQuestion::No, FileExistsQuestion::Yes, FileExistsQuestion::Rename}) {
        question_.answers = {answer};
        const Outcome o = Name("/in/d.tif");
        EXPECT_EQ(o.write, answer != FileExistsQuestion::No);
        EXPECT_EQ(o.name, answer == FileExistsQuestion::Rename ? "d_2.tif"
                          : o.write                            ? "d.tif"
                                                               : "");
    }
    EXPECT_EQ(question_.asked, std::vector<std::string>(3, Out("d.tfw")));
}

// One listing of a folder answers which files share a path's siblings as
// listing the folder for that path does, also for files written, added and
// removed after it was made.
TEST(FolderNameIndexTest, AnswersAsAListingOfTheFolderWould) {
    TempFolder folder;
    namespace fs = std::filesystem;
    // The names mix case variants, a name with no extension, a leading-dot name and a double
    // extension; a folder, a link and a broken link are added too. The index must answer like a
    // live listing for each of them.
    for (const char* name : {"a.tif", "a.tiff", "a.TFW", "A.tfw", "a", "a.b.tif", "ab.tif", "b.tif",
                             "b.tfw", ".tfw", "c.tif"})
        folder.write(name, "x");
    fs::create_directory(folder.path("a.dir"));
    fs::create_symlink(folder.path("b.tif"), folder.path("a.link"));
    fs::create_symlink(folder.path("none"), folder.path("a.broken"));
    FolderNameIndex listing(folder.path());
    // Written after the listing and added to it, and removed from the folder.
    folder.write("c.tfw", "x");
    // Adding c.tfw twice checks that a duplicate Add changes nothing. a.tiff is then removed
    // without telling the index, yet its answers must still match the folder as it now is.
    listing.Add(folder.path("c.tfw"));
    listing.Add(folder.path("c.tfw"));
    fs::remove(folder.path("a.tiff"));
    const auto sorted = [](std::vector<std::string> files) {
        std::sort(files.begin(), files.end());
        return files;
    };
    for (const char* name :
         {"a.tif", "a.tfw", "a", "A.tif", "a.b.tfw", "b.tif", ".x", "c.tif", "none.tif"}) {
        const std::string path = folder.path(name);
        EXPECT_EQ(sorted(listing.FilesSharingSiblings(path)),
                  sorted(pw::filesSharingSiblings(path)))
            << name;
    }
    // A path in another folder is answered from a listing of that folder.
    const std::string other = folder.path("a.dir/e.tif");
    folder.write("a.dir/e.tfw", "x");
    // a.dir was not part of the listing, so this is answered from that folder's own listing, and
    // the answer holds one file.
    EXPECT_EQ(listing.FilesSharingSiblings(other), pw::filesSharingSiblings(other));
    EXPECT_EQ(listing.FilesSharingSiblings(other).size(), 1u);
}

// A batch holds a file exactly when IsSameFile holds for it and one of the
// files it was given: by name, letter case aside, or on disk.
TEST(BatchFilesTest, HoldsWhatIsTheSameFileAsOneOfItsOwn) {
    TempFolder folder;
    namespace fs = std::filesystem;
    const std::string input = folder.write("in.tif", "x");
    const std::string output = folder.write("out.tif", "y");
    folder.write("other.tif", "z");
    fs::create_hard_link(input, folder.path("hard.tif"));
    fs::create_symlink(output, folder.path("soft.tif"));
    // The empty path and the missing gone.tif are given as inputs too. The expected list below
    // leaves out the empty string, and an empty file must never be held.
    const std::vector<std::string> inputs = {input, folder.path("gone.tif"), ""};
    BatchFiles batch(inputs);
    batch.Add(output);
    const std::vector<std::string> own = {input, folder.path("gone.tif"), output};
    for (const std::string& file :
         {input, folder.path("IN.TIF"), folder.path("./in.tif"), folder.path("hard.tif"),
          folder.path("soft.tif"), folder.path("gone.tif"), folder.path("GONE.tif"),
          folder.path("other.tif"), folder.path("new.tif"), std::string()}) {
        // Expected holding is worked out with IsSameFile over the inputs and the added output,
        // with an empty path never matching. The batch must agree with it for a case variant, a
        // "./" spelling, a hard link, a symbolic link and a file that does not exist.
        const bool same = std::any_of(own.begin(), own.end(), [&](const std::string& path) {
            return !file.empty() && IsSameFile(file, path);
        });
        EXPECT_EQ(batch.Holds(file), same) << file;
    }
}

} // namespace
