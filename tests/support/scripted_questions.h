// Scripted answers for the questions interface: each call pops the next
// queued answer and records what was asked.
#pragma once

#include <QPrinter>
#include <deque>
#include <gtest/gtest.h>

#include "platform/ui/questions.h"

namespace qp::test {

struct AskedMessage {
    QString text, title;
    MsgIcon icon;
    MsgButtons buttons;
};

class ScriptedQuestions : public Questions {
public:
    ScriptedQuestions() : previous_(&Ask()) { SetQuestions(this); }
    ~ScriptedQuestions() override { SetQuestions(previous_); }

    std::deque<int> answers;                         // message box answers
    std::deque<std::optional<QString>> files;         // open/save dialog results
    std::deque<std::optional<QColor>> colors;         // color dialog: value or cancel
    std::deque<std::optional<FontChoice>> fonts;  // font dialog: choice or cancel
    std::deque<std::optional<QString>> printers;      // print dialog: PDF file to print into, or cancel
    std::vector<std::pair<QString, QString>> abouts;  // title and text of each About box
    int printDialogs = 0;

    std::vector<AskedMessage> messages;
    std::vector<FileDialogRequest> openRequests, saveRequests;
    int colorDialogs = 0, fontDialogs = 0;
    std::optional<FontChoice> fontShown;  // what the last font dialog started with
    std::optional<Color> colorShown;      // what the last color dialog started at

    int MessageBox(QWidget*, const QString& text, const QString& title, MsgIcon icon,
                   MsgButtons buttons) override {
        messages.push_back({text, title, icon, buttons});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
            return AnswerCancel;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> OpenFile(QWidget*, const FileDialogRequest& req) override {
        openRequests.push_back(req);
        return Pop(files);
    }
    std::optional<QString> SaveFile(QWidget*, const FileDialogRequest& req) override {
        saveRequests.push_back(req);
        return Pop(files);
    }
    std::optional<Color> ChooseColor(QWidget*, Color initial) override {
        ++colorDialogs;
        colorShown = initial;
        const std::optional<QColor> c = Pop(colors);
        if (!c) return std::nullopt;
        return c->red() | (c->green() << 8) | (c->blue() << 16);
    }
    bool SetUpPrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        const std::optional<QString> file = Pop(printers);
        if (!file) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*file);
        return true;
    }
    void About(QWidget*, const QString& title, const QString& text) override { abouts.push_back({title, text}); }
    std::optional<FontChoice> ChooseFont(QWidget*, const FontChoice& initial) override {
        ++fontDialogs;
        fontShown = initial;
        return Pop(fonts);
    }
    std::optional<int> ChooseScanSource(QWidget*, const QStringList& sources) override {
        scanSourceLists.push_back(sources);
        return Pop(scanSources);
    }
    std::deque<std::optional<int>> scanSources;  // source dialog: index or cancel
    std::vector<QStringList> scanSourceLists;     // what each source dialog offered

private:
    Questions* previous_;

    template <typename T>
    static std::optional<T> Pop(std::deque<std::optional<T>>& q) {
        std::optional<T> v;
        if (!q.empty()) {
            if (q.front().has_value()) v.emplace(std::move(*q.front()));
            q.pop_front();
        }
        return v;
    }
};

}  // namespace qp::test
