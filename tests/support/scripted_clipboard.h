// A clipboard for tests: holds typed data in memory, counts what the program
// did with it, and can play another program that copies something.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "platform/clipboard.h"

namespace qp::test {

class ScriptedClipboard : public SystemClipboard {
public:
    ScriptedClipboard() : previous_(SetClipboard(this)) {}
    ~ScriptedClipboard() override { SetClipboard(previous_); }
    ScriptedClipboard(const ScriptedClipboard&) = delete;
    ScriptedClipboard& operator=(const ScriptedClipboard&) = delete;

    std::vector<std::pair<QString, QByteArray>> content;
    int clears = 0, offers = 0;

    QStringList Formats() const override {
        QStringList out;
        for (const auto& [type, bytes] : content) out << type;
        return out;
    }
    QByteArray Data(const QString& mimeType) const override {
        for (const auto& [type, bytes] : content)
            if (type == mimeType) return bytes;
        return {};
    }
    void Clear() override {
        ++clears;
        content.clear();
        NotifyChanged();
    }
    void Offer(const std::vector<std::pair<QString, QByteArray>>& data) override {
        ++offers;
        content = data;
        NotifyChanged();
    }

    // Another program puts data on the clipboard.
    void ForeignCopy(const QString& type, const QByteArray& bytes) {
        content = {{type, bytes}};
        NotifyChanged();
    }
    void ForeignCopy(const QImage& img) { ForeignCopy(QStringLiteral("image/png"), Png(img)); }

    static QByteArray Png(const QImage& img) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(img);
        return bytes;
    }

private:
    SystemClipboard* previous_;
};

}  // namespace qp::test
