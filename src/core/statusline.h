#pragma once
#include <QLabel>

// A line of live status text that a screen reader speaks: the counter's
// last action, the overdue count, an import's progress. Its accessible
// role is the status bar's and its accessible name is the text itself,
// and every say() sends the name-change event, also when the same text
// comes twice (a second identical refusal is news too). A refusal is
// shown in red and sounds the warning bell. The text is plain, never
// markup: it may quote stored titles and names.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    // caption names the line while it is empty (e.g. "状态").
    StatusLine(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    enum class Tone { Normal, Refusal };
    void say(const QString& text, Tone tone = Tone::Normal);
    void refuse(const QString& text) { say(text, Tone::Refusal); }
    void clearStatus() { say({}); }

    Tone tone() const { return tone_; }
    QString caption() const { return caption_; }
    // What the screen reader is given as the name: the text, or the caption while empty.
    QString spokenName() const;

signals:
    // Every refusal or warning, as it is said: the bell has rung.
    void alerted(const QString& text);

private:
    QString caption_;
    Tone tone_ = Tone::Normal;
};
