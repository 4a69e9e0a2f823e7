// SPDX-License-Identifier: GPL-3.0-or-later
// The word search through the main window and its text prompt: what the user sees selected and
// scrolled in the notes editor, the state of "Successivo", and the prompt itself.

#include "ProgramFixture.h"
#include "tests/core/WordSearchCases.h"

#include "platform/Application.h"
#include "windows/hhLegStr.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace sealbook;
using sealbook::testing::Selection;

namespace sealbook::testing {

char* toString(const Selection& selection) {
    return QTest::toString(QStringLiteral("(%1, %2)").arg(selection.start).arg(selection.length));
}

} // namespace sealbook::testing

namespace {

QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The prompt being shown, if any.
TFormLeggiNomeLink* openPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* prompt = qobject_cast<TFormLeggiNomeLink*>(widget);
            prompt && prompt->isModalShowing())
            return prompt;
    return nullptr;
}

int livePrompts() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TFormLeggiNomeLink*>(widget))
            ++count;
    return count;
}

enum class Answer { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };

// What the prompt looked like when it opened.
struct PromptSeen {
    bool opened = false;
    QString initialText;
    QString selectedText;
    bool fieldHasFocus = false;
};

} // namespace

class SearchTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    PromptSeen m_seen;
    // Owned by the test, so that one that did not fire cannot act in a later test.
    std::vector<std::unique_ptr<QTimer>> m_timers;

    void later(int ms, std::function<void()> action) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        connect(timer.get(), &QTimer::timeout, timer.get(), std::move(action));
        timer->start(ms);
        m_timers.push_back(std::move(timer));
    }

    // Makes the next prompt do this as soon as it is shown. A prompt that would not end holds
    // the test only until the safety net closes it.
    void whenPromptOpens(std::function<void(TFormLeggiNomeLink*)> action) {
        m_seen = {};
        later(0, [this, action] {
            TFormLeggiNomeLink* prompt = openPrompt();
            if (!prompt)
                return;
            m_seen.opened = true;
            m_seen.initialText = prompt->LabeledEdit1->text();
            m_seen.selectedText = prompt->LabeledEdit1->selectedText();
            m_seen.fieldHasFocus = prompt->focusWidget() == prompt->LabeledEdit1;
            action(prompt);
        });
        later(5000, [] {
            if (TFormLeggiNomeLink* prompt = openPrompt())
                prompt->close();
        });
    }

    void answer(const QString& text, Answer how) {
        whenPromptOpens([text, how](TFormLeggiNomeLink* prompt) {
            prompt->LabeledEdit1->changeText(text);
            switch (how) {
            case Answer::OkButton:
                prompt->BitBtn1->click();
                break;
            case Answer::EnterKey:
                QTest::keyClick(prompt->LabeledEdit1, Qt::Key_Return);
                break;
            case Answer::CancelButton:
                prompt->BitBtn2->click();
                break;
            case Answer::EscapeKey:
                QTest::keyClick(prompt->LabeledEdit1, Qt::Key_Escape);
                break;
            case Answer::CloseBox:
                prompt->close();
                break;
            }
        });
    }

    // "Trova" from its button, the prompt answered with word.
    void trova(const QString& word) {
        answer(word, Answer::OkButton);
        Form1->SpeedButton1_Trova->click();
        QVERIFY(m_seen.opened);
    }

    // The program after a successful read, the notes page showing text.
    void startWithNotes(const QString& text) {
        writeSettings(defaultGroups(), quietSettings());
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        startProgram();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        QVERIFY(NotesShown);
        Form1->Memo1->setText(text);
        QCoreApplication::processEvents();
    }

    static bool nextEnabled() {
        const bool button = Form1->SpeedButton2_Succ->isEnabled();
        const bool item = Form1->rovasuccessivo1->isEnabledFlag();
        return button && item;
    }
    static bool nextDisabled() {
        return !Form1->SpeedButton2_Succ->isEnabled() && !Form1->rovasuccessivo1->isEnabledFlag();
    }

    static Selection selection() { return {Form1->Memo1->selStart(), Form1->Memo1->selLength()}; }

    // Checks that the editor shows the occurrence at start (CR LF offsets into text) selected on
    // its own line and column, and that line at the top.
    static bool selectsOccurrence(const QString& text, int start, int length) {
        const QString before = text.left(start);
        const int line = static_cast<int>(before.count(QStringLiteral("\r\n")));
        const qsizetype lastBreak = before.lastIndexOf(QStringLiteral("\r\n"));
        const int column = static_cast<int>(start - (lastBreak < 0 ? 0 : lastBreak + 2));
        const QTextCursor cursor = Form1->Memo1->textCursor();
        const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
        bool ok = true;
        ok &= Form1->Memo1->selStart() == start && Form1->Memo1->selLength() == length;
        ok &= cursor.selectedText() == text.mid(start, length);
        ok &= block.blockNumber() == line && cursor.selectionStart() - block.position() == column;
        ok &= Form1->Memo1->firstVisibleLine() == line;
        if (!ok)
            qWarning("at %d: selected \"%s\" in line %d column %d, first visible line %d; "
                     "expected \"%s\" in line %d column %d",
                     start, qPrintable(cursor.selectedText()), block.blockNumber(),
                     cursor.selectionStart() - block.position(), Form1->Memo1->firstVisibleLine(),
                     qPrintable(text.mid(start, length)), line, column);
        return ok;
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() {
        m_timers.clear();
        tearDownProgram();
    }

    // "Trova" then "Successivo" as long as the row says, each found occurrence selected where
    // the user sees it.
    void searchCases_data() {
        QTest::addColumn<int>("index");
        const auto cases = testing::wordSearchCases();
        for (int i = 0; i < static_cast<int>(cases.size()); ++i)
            QTest::newRow(cases[static_cast<size_t>(i)].name) << i;
    }
    void searchCases() {
        QFETCH(int, index);
        const testing::WordSearchCase row = testing::wordSearchCases()[static_cast<size_t>(index)];
        const QString text = qs(row.text);
        startWithNotes(text);

        std::vector<Selection> found;
        for (int command = 0; command < row.commands; ++command) {
            const Selection before = selection();
            const int firstLine = Form1->Memo1->firstVisibleLine();
            if (command == 0)
                trova(qs(row.word));
            else
                Form1->SpeedButton2_Succ->click();
            if (nextEnabled()) {
                found.push_back(selection());
                QVERIFY(selectsOccurrence(text, selection().start, selection().length));
            } else {
                QVERIFY(nextDisabled());
                QCOMPARE(selection(), before);
                QCOMPARE(Form1->Memo1->firstVisibleLine(), firstLine);
            }
        }
        QCOMPARE(found, row.selections);
        QCOMPARE(nextEnabled(), row.nextEnabled);
        QCOMPARE(Form1->Memo1->text(), text);
    }

    // Every line of a text with varied lines: the selection lands on the occurrence in each.
    void occurrenceInEveryLine() {
        QStringList lines;
        for (int i = 0; i < 60; ++i) {
            QString line = QString(i % 7, QLatin1Char(' ')) + QStringLiteral("riga %1 ").arg(i);
            if (i % 5 == 0)
                line += QString::fromUtf16(u"\U0001F600\u00E0\t");
            line +=
                (i % 2 ? QStringLiteral("Nota") : QStringLiteral("NOTA")) + QStringLiteral(" fine");
            lines << (i % 9 == 4 ? QString() : line);
        }
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        startWithNotes(text);
        trova(QStringLiteral("nota"));
        int found = 0;
        while (nextEnabled()) {
            QVERIFY(selectsOccurrence(text, selection().start, 4));
            ++found;
            Form1->SpeedButton2_Succ->click();
        }
        QCOMPARE(found, 60 - 7); // the lines 4, 13, 22, ... are empty
    }

    // In notes of several thousand lines the found line is scrolled to the top, also the last.
    void longNotesScrollFoundLineToTop() {
        QStringList lines;
        for (int i = 0; i < 6000; ++i)
            lines << QStringLiteral("appunto numero %1").arg(i);
        lines[3000] += QStringLiteral(" bersaglio");
        lines[4321] = QStringLiteral("BERSAGLIO in testa");
        lines[5999] += QStringLiteral(" Bersaglio");
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        startWithNotes(text);

        trova(QStringLiteral("bersaglio"));
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 3000);
        QVERIFY(selectsOccurrence(text, selection().start, 9));
        Form1->SpeedButton2_Succ->click();
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 4321);
        QVERIFY(selectsOccurrence(text, selection().start, 9));
        Form1->SpeedButton2_Succ->click();
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 5999);
        QVERIFY(selectsOccurrence(text, selection().start, 9));
        Form1->SpeedButton2_Succ->click();
        QVERIFY(nextDisabled());
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 5999);

        // From the bottom back to the top: a new "Trova" starts again from the first line.
        trova(QStringLiteral("bersaglio"));
        QCOMPARE(m_seen.initialText, QStringLiteral("bersaglio"));
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 3000);
        QVERIFY(nextEnabled());
    }

    // Ctrl+F and F3 work before anything was read, their items hidden, over whatever the editor
    // holds; the keys reach the window before the focused control.
    void shortcutsBeforeReading() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        QVERIFY(!Form1->rova2->isVisible());
        QVERIFY(!Form1->rovasuccessivo1->isVisible());
        Form1->Memo1->setText(QStringLiteral("prova uno\r\nPROVA due\r\n"));

        answer(QStringLiteral("prova"), Answer::EnterKey);
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(m_seen.opened);
        QCOMPARE(SearchWord, QStringLiteral("prova"));
        QCOMPARE(selection(), (Selection{0, 5}));
        QVERIFY(nextEnabled());

        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F3);
        QCOMPARE(selection(), (Selection{11, 5}));
        QCOMPARE(Form1->Memo1->selText(), QStringLiteral("PROVA"));
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F3);
        QVERIFY(nextDisabled());
        // A disabled item ignores its key: F3 no longer scans on.
        const std::int32_t position = SearchPos;
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F3);
        QCOMPARE(SearchPos, position);
    }

    // F3 with no word yet asks for one, as "Trova" does.
    void successivoWithoutWordAsks() {
        startWithNotes(QStringLiteral("uno due\r\n"));
        answer(QStringLiteral("due"), Answer::OkButton);
        Form1->SpeedButton2_Succ->click();
        QVERIFY(m_seen.opened);
        QCOMPARE(m_seen.initialText, QString());
        QCOMPARE(selection(), (Selection{4, 3}));
    }

    // A cancelled prompt changes nothing: the next "Successivo" goes on with the previous search,
    // in the previous snapshot.
    void cancelKeepsPreviousSearch_data() {
        QTest::addColumn<Answer>("how");
        QTest::newRow("Annulla") << Answer::CancelButton;
        QTest::newRow("Escape") << Answer::EscapeKey;
        QTest::newRow("close box") << Answer::CloseBox;
    }
    void cancelKeepsPreviousSearch() {
        QFETCH(Answer, how);
        const QString text = QStringLiteral("casa\r\nla Casa\r\nCASA mia\r\n");
        startWithNotes(text);
        trova(QStringLiteral("casa"));
        Form1->SpeedButton2_Succ->click();
        QCOMPARE(selection(), (Selection{9, 4}));
        const QString snapshot = TextUpper;
        const std::int32_t position = SearchPos;

        answer(QStringLiteral("altro"), how);
        Form1->SpeedButton1_Trova->click();
        QVERIFY(m_seen.opened);
        QCOMPARE(m_seen.initialText, QStringLiteral("casa"));
        QCOMPARE(m_seen.selectedText, QStringLiteral("casa"));
        QVERIFY(m_seen.fieldHasFocus);
        QCOMPARE(SearchWord, QStringLiteral("casa"));
        QCOMPARE(TextUpper, snapshot);
        QCOMPARE(SearchPos, position);
        QCOMPARE(selection(), (Selection{9, 4}));
        QVERIFY(nextEnabled());

        // Edits after the snapshot do not stop the search: it goes on in the snapshot, its
        // selection taken as a position in the edited text, on the line that holds it now.
        const QString edited = QStringLiteral("uno\r\ndue\r\ntre\r\nquattro\r\ncinque\r\n");
        Form1->Memo1->setText(edited);
        Form1->SpeedButton2_Succ->click();
        QCOMPARE(selection(), (Selection{15, 4}));
        QCOMPARE(Form1->Memo1->selText(), QStringLiteral("quat"));
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 3);
        Form1->SpeedButton2_Succ->click();
        QVERIFY(nextDisabled());
    }

    // An empty word finds nothing: "Successivo" is disabled, the editor keeps its text and its
    // selection, and the next "Successivo" asks for a word again.
    void emptyWord() {
        const QString text = QStringLiteral("uno\r\ndue\r\n");
        startWithNotes(text);
        trova(QStringLiteral("due"));
        QVERIFY(nextEnabled());
        const Selection before = selection();
        const int firstLine = Form1->Memo1->firstVisibleLine();

        answer(QString(), Answer::OkButton);
        Form1->SpeedButton1_Trova->click();
        QVERIFY(m_seen.opened);
        QVERIFY(PromptOk);
        QVERIFY(SearchWord.isEmpty());
        QCOMPARE(WordLen, 0);
        QVERIFY(nextDisabled());
        QCOMPARE(Form1->Memo1->text(), text);
        QCOMPARE(selection(), before);
        QCOMPARE(Form1->Memo1->firstVisibleLine(), firstLine);

        // The button is disabled; its command, run by the program, asks again.
        answer(QStringLiteral("uno"), Answer::OkButton);
        Form1->SpeedButton2_SuccClick();
        QVERIFY(m_seen.opened);
        QCOMPARE(m_seen.initialText, QString());
        QCOMPARE(selection(), (Selection{0, 3}));
        QVERIFY(nextEnabled());
    }

    // The prompt on its own: what each way of ending it returns.
    void promptAnswers_data() {
        QTest::addColumn<Answer>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::newRow("OK with a text") << Answer::OkButton << "nuovo" << true << "nuovo";
        QTest::newRow("OK with an empty field") << Answer::OkButton << "" << true << "";
        QTest::newRow("Enter in the field") << Answer::EnterKey << "invio" << true << "invio";
        QTest::newRow("Annulla") << Answer::CancelButton << "nuovo" << false << "iniziale";
        QTest::newRow("Escape") << Answer::EscapeKey << "nuovo" << false << "iniziale";
        QTest::newRow("close box") << Answer::CloseBox << "nuovo" << false << "iniziale";
    }
    void promptAnswers() {
        QFETCH(Answer, how);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        startProgram();
        PromptResult = QStringLiteral("from before");
        PromptOk = !ok;
        QPointer<TFormLeggiNomeLink> dialog;
        whenPromptOpens([&](TFormLeggiNomeLink* prompt) { dialog = prompt; });
        answer(typed, how);
        QCOMPARE(PromptText(QStringLiteral("iniziale")), ok);
        QVERIFY(m_seen.opened);
        QCOMPARE(PromptOk, ok);
        QCOMPARE(PromptResult, result);
        QVERIFY(dialog.isNull());
        QCOMPARE(livePrompts(), 0);
    }

    // The field opens with the whole proposed text selected, so typing replaces it.
    void promptTypingReplacesProposal() {
        startProgram();
        whenPromptOpens([](TFormLeggiNomeLink* prompt) {
            QTest::keyClicks(prompt->LabeledEdit1, QStringLiteral("gatto"));
            QTest::keyClick(prompt->LabeledEdit1, Qt::Key_Enter, Qt::KeypadModifier);
        });
        QVERIFY(PromptText(QStringLiteral("cane")));
        QCOMPARE(m_seen.selectedText, QStringLiteral("cane"));
        QVERIFY(m_seen.fieldHasFocus);
        QCOMPARE(PromptResult, QStringLiteral("gatto"));
    }

    // Enter on a focused button presses that button, as on a push button.
    void promptEnterOnFocusedButton() {
        startProgram();
        whenPromptOpens([](TFormLeggiNomeLink* prompt) {
            prompt->LabeledEdit1->changeText(QStringLiteral("non usato"));
            prompt->BitBtn2->setFocus();
            QTest::keyClick(prompt->BitBtn2, Qt::Key_Return);
        });
        QVERIFY(!PromptText(QStringLiteral("cane")));
        QCOMPARE(PromptResult, QStringLiteral("cane"));
    }

    void promptLayout() {
        startProgram();
        QRect promptFrame;
        QRect mainFrame;
        whenPromptOpens([&](TFormLeggiNomeLink* prompt) {
            QCOMPARE(prompt->caption(), QStringLiteral("Leggi"));
            QCOMPARE(prompt->clientSize(), QSize(347, 105));
            QCOMPARE(prompt->LabeledEdit1->geometry(), QRect(8, 24, 329, 21));
            QCOMPARE(prompt->LabeledEdit1->label()->text(), QStringLiteral("Nome"));
            QCOMPARE(prompt->Panel1n->geometry(), QRect(0, 64, 347, 41));
            QCOMPARE(prompt->BitBtn1->caption(), QStringLiteral("OK"));
            QCOMPARE(prompt->BitBtn1->geometry(), QRect(16, 8, 75, 25));
            QCOMPARE(prompt->BitBtn2->caption(), QStringLiteral("Annulla"));
            QCOMPARE(prompt->BitBtn2->geometry(), QRect(262, 8, 75, 25));
            QVERIFY(!prompt->BitBtn1->icon().isNull());
            QVERIFY(!prompt->BitBtn2->icon().isNull());
            QCOMPARE(prompt->color(), QColor(235, 235, 241));
            promptFrame = prompt->outerGeometry();
            mainFrame = Form1->outerGeometry();
            prompt->BitBtn2->click();
        });
        PromptText(QString());
        QVERIFY(m_seen.opened);
        QVERIFY((promptFrame.center() - mainFrame.center()).manhattanLength() <= 2);
    }

    // The auto-close running out while the prompt is open: the prompt ends as cancelled, the
    // search going on keeps its state, the prompt is gone and the window closes.
    void expiryWhilePromptIsOpen() {
        SysDataValues v = quietSettings();
        v.AutoClose = true;
        v.CloseSeconds = 3;
        writeSettings(defaultGroups(), v);
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        startProgram();
        Form1->Timer1->stop();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        Form1->Memo1->setText(QStringLiteral("casa\r\ncasa\r\n"));
        trova(QStringLiteral("casa"));
        const std::int32_t position = SearchPos;

        whenPromptOpens([](TFormLeggiNomeLink* prompt) {
            prompt->LabeledEdit1->changeText(QStringLiteral("mai confermato"));
            for (int i = 0; i < 10 && Form1->isVisible(); ++i)
                Form1->Timer1->tick();
        });
        Form1->SpeedButton1_Trova->click();
        QVERIFY(m_seen.opened);
        QVERIFY(!Form1->isVisible());
        QVERIFY(!PromptOk);
        QCOMPARE(PromptResult, QStringLiteral("casa"));
        QCOMPARE(SearchWord, QStringLiteral("casa"));
        QCOMPARE(SearchPos, position);
        QCOMPARE(selection(), (Selection{0, 4}));
        QCOMPARE(livePrompts(), 0);
    }
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
