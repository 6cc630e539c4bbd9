// Texts and file names between bytes and Qt text: every byte string comes
// back as it was, valid UTF-8 reads as UTF-8, whatever the locale.
#include "qt_message_boxes.h"
#include "qt_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace pw::ui {
namespace {

std::vector<std::string> awkwardBytes() {
    std::vector<std::string> texts = {
        "",
        "/maps/plain.tif",
        "Stra\xC3\x9F"
        "e.ric", // UTF-8
        "Stra\xDF"
        "e.ric", // Latin-1
        "Karte_\xDC"
        "ber.tif",                  // Latin-1
        "\xC0\xAF",                 // overlong '/'
        "\xE0\x80\xAF",             // overlong, three bytes
        "\xED\xA0\x80\xED\xB0\x80", // surrogates written as UTF-8
        "\xED\xB3\x9F",             // the code of a kept byte, as UTF-8
        "\xF4\x90\x80\x80",         // beyond U+10FFFF
        "\xF0\x9F\x97\xBA map",     // outside the basic plane
        "\xE2\x82",                 // cut short
        "\x80\xBF\xFE\xFF",         // continuation and never-valid bytes
        std::string("a\0b", 3),
    };
    for (int b = 0; b < 256; ++b) {
        texts.push_back(std::string(1, static_cast<char>(b)) + "x");
    }
    std::mt19937 random(108);
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 16, '\0');
        for (char& c : text) {
            c = static_cast<char>(random() % 256);
        }
        texts.push_back(text);
    }
    return texts;
}

void expectRoundTrips() {
    for (const std::string& text : awkwardBytes()) {
        const QString shown = toQString(text);
        EXPECT_EQ(toUtf8(shown), text) << ::testing::PrintToString(text);
        // Through a widget and back, as a path shown in an edit.
        QLineEdit edit;
        edit.setText(shown);
        EXPECT_EQ(toUtf8(edit.text()), text) << ::testing::PrintToString(text);
    }
}

// Qt's own file-name conversions follow the locale; these must not. A
// locale the machine lacks (scripts/install-deps makes de_DE.UTF-8) is left
// out.
TEST(QtText, EveryByteStringComesBackAsItWasUnderEveryLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"", "C", "C.UTF-8", "de_DE.UTF-8"}) {
        if (*locale && !std::setlocale(LC_ALL, locale)) {
            std::cout << "locale " << locale << " is not installed\n";
            continue;
        }
        SCOPED_TRACE(*locale ? locale : "the test environment's");
        expectRoundTrips();
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(QtText, ValidUtf8ReadsAsUtf8AndOtherBytesStayApart) {
    for (const char* text : {"Stra\xC3\x9F"
                             "e",
                             "\xF0\x9F\x97\xBA", "plain", "\xE2\x82\xAC"}) {
        EXPECT_EQ(toQString(text), QString::fromUtf8(text)) << text;
    }
    // A Latin-1 byte is not read as the letter it stands for in Latin-1,
    // so that a UTF-8 name with that letter stays another name.
    EXPECT_NE(toQString("Stra\xDF"
                        "e"),
              toQString("Stra\xC3\x9F"
                        "e"));
    EXPECT_EQ(toQString("Stra\xDF"
                        "e")
                  .size(),
              6);
    // A lone surrogate that no kept byte made is no byte either.
    EXPECT_EQ(toUtf8(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

// The lines of text as laid out at a width of a few characters, broken
// where a message box's label breaks them, without the invisible joiners.
std::vector<QString> linesAtWidth(const QString& text, int characters) {
    QTextDocument document;
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(wrapping);
    document.setPlainText(text);
    document.setTextWidth(QFontMetrics(document.defaultFont()).averageCharWidth() * characters);
    document.documentLayout(); // lays the text out
    std::vector<QString> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            lines.push_back(block.text()
                                .mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength())
                                .remove(QChar(0x2060)));
    }
    return lines;
}

// A message's path is shown whole on one line, however narrow the box; its
// other words still wrap, and the text shows as it was written.
TEST(BreakOnlyAtBlanks, KeepsAPathWholeAndTheTextAsItIs) {
    const QString path = QStringLiteral("/data/maps/out2-a.b_c,d/x<y>&z/\U0001F5FA.tif");
    const QString text = QStringLiteral("Processing was cancelled. 2 image files written "
                                        "before stay in:  ") +
                         path + QStringLiteral("\nnext line");
    const auto holdsPathWhole = [&](const std::vector<QString>& lines) {
        for (const QString& line : lines)
            if (line.contains(path))
                return true;
        return false;
    };
    ASSERT_FALSE(holdsPathWhole(linesAtWidth(text, 12)))
        << "plain text breaks inside the path at this width";
    const std::vector<QString> lines = linesAtWidth(breakOnlyAtBlanks(text), 12);
    EXPECT_TRUE(holdsPathWhole(lines));
    EXPECT_GT(lines.size(), 4u);
    EXPECT_EQ(breakOnlyAtBlanks(text).remove(QChar(0x2060)), text);
}

// The program's message box widens to show a path whole rather than break
// it after one of its '/'.
TEST(BreakOnlyAtBlanks, TheMessageBoxShowsAPathWhole) {
    // Wider than half the screen, the width beyond which the box wraps.
    const std::string path =
        "/data/maps/survey_2024/northern_district/output_second_run/sheets_1_to_40/tiles";
    QtMessageBoxes boxes;
    int labelWidth = 0;
    int pathWidth = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        labelWidth = label->width();
        pathWidth = label->fontMetrics().horizontalAdvance(toQString(path));
        shown = label->text().remove(QChar(0x2060));
        box->accept();
    });
    MessageRequest request;
    request.text = "Processing was cancelled. 2 image files written before stay in: " + path;
    boxes.show(request);
    EXPECT_EQ(toUtf8(shown), request.text);
    EXPECT_GE(labelWidth, pathWidth);
}

} // namespace
} // namespace pw::ui
