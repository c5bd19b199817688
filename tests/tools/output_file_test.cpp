// The common writer of complete-or-absent outputs, as a caller that is not a tool uses it
// (writeOutput with its own content writer): what stays of the target and of the temporaries when
// the write succeeds, when the caller's writer fails, and when the device fails.
#include "platform/common/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Names in the folder besides the ones a case made itself: temporaries left behind.
QStringList leftovers(const QString& dir, const QStringList& expected)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : expected)
        names.removeAll(e);
    return names;
}

class OutputFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(OutputFileTest, ReplacesTheTargetKeepingItsPermissionsAndLinks)
{
    writeText(path("old.pdf"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("old.pdf")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path("old.pdf"), path("link.pdf")));

    esc::writeOutput(path("link.pdf"), [](QIODevice& out) { out.write("new"); });

    EXPECT_EQ(readAll(path("old.pdf")), "new");
    EXPECT_TRUE(QFileInfo(path("link.pdf")).isSymLink()) << "the link was replaced by a file";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("old.pdf")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(leftovers(dir.path(), {"old.pdf", "link.pdf"}), QStringList());

    esc::writeOutput(path("new.csv"), [](QIODevice& out) { out.write("a,b\n"); });
    EXPECT_EQ(readAll(path("new.csv")), "a,b\n");
}

TEST_F(OutputFileTest, AFailureLeavesTheTargetAsItWas)
{
    writeText(path("r.pdf"), "complete");
    struct Case {
        const char* name;
        QString target;
        std::function<void(QIODevice&)> write;
        QString message; // OutputError's text; "" for the caller's own exception
    };
    const Case cases[] = {
        {"the caller's writer fails", path("r.pdf"),
         [](QIODevice& out) {
             out.write("half");
             throw std::runtime_error("generation");
         },
         ""},
        {"a folder as target", dir.path(), [](QIODevice& out) { out.write("x"); },
         QStringLiteral("Não foi possível gravar %1: é uma pasta.").arg(dir.path())},
        {"a missing folder", path("none/r.pdf"), [](QIODevice& out) { out.write("x"); },
         QStringLiteral("Não foi possível gravar %1: arquivo ou pasta inexistente.").arg(path("none/r.pdf"))},
        // The caller stops with its own exception because a write failed: the device's reason wins.
        {"a full device, the caller stops", "/dev/full",
         [](QIODevice& out) {
             const QByteArray block(1 << 20, 'x');
             if (out.write(block) < 0)
                 throw std::runtime_error("write");
         },
         QStringLiteral("Não foi possível gravar /dev/full: não há espaço disponível no dispositivo.")},
        {"a full device, found at the end", "/dev/full", [](QIODevice& out) { out.write("small"); },
         QStringLiteral("Não foi possível gravar /dev/full: não há espaço disponível no dispositivo.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == QLatin1String("/dev/full") && !QFileInfo::exists(c.target))
            continue;
        try {
            esc::writeOutput(c.target, c.write);
            ADD_FAILURE() << "no error";
        } catch (const esc::OutputError& e) {
            EXPECT_EQ(e.message(), c.message);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.message.isEmpty()) << e.what();
        }
        EXPECT_EQ(readAll(path("r.pdf")), "complete");
        EXPECT_EQ(leftovers(dir.path(), {"r.pdf"}), QStringList());
    }
}

TEST_F(OutputFileTest, AFolderOfFilesIsAllOrNothing)
{
    {
        esc::OutputFolder pages(path("a/pages"));
        pages.open();
        pages.add("page-1.png").write("1");
        pages.finish();
        pages.add("page-2.png").write("2");
        pages.finish();
        // Not committed: the folders it made go with the files.
    }
    EXPECT_FALSE(QFileInfo::exists(path("a")));
    esc::OutputFolder pages(path("a/pages"));
    pages.open();
    pages.add("page-1.png").write("1");
    pages.finish();
    pages.add("page-2.png").write("2");
    pages.finish();
    pages.commit();
    EXPECT_EQ(readAll(path("a/pages/page-2.png")), "2");
    EXPECT_EQ(leftovers(path("a/pages"), {"page-1.png", "page-2.png"}), QStringList());
}

} // namespace
