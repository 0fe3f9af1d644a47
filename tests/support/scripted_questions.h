// Scripted answers for the questions interface: each call pops the next
// queued answer and records what was asked.
#pragma once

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
    std::deque<std::optional<QFont>> fonts;

    std::vector<AskedMessage> messages;
    std::vector<FileDialogRequest> openRequests, saveRequests;
    int colorDialogs = 0, fontDialogs = 0;
    Color lastColor = 0;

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
    Color ChooseColor(QWidget*) override {
        ++colorDialogs;
        if (!colors.empty()) {
            auto c = colors.front();
            colors.pop_front();
            if (c) lastColor = c->red() | (c->green() << 8) | (c->blue() << 16);
        }
        return lastColor;
    }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override {
        ++fontDialogs;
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
