#pragma once

// The feedback tab over the trailing edge of the main window: a narrow vertical "Feedback"
// handle that slides a small form in and out. The form's state and the sending live in
// FeedbackForm; while no feedback address is set the form says so and offers no Send.

#include "app/state/feedback_form.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zentra {

class FeedbackTab final : public QWidget {
    Q_OBJECT
public:
    // The handle's width: the window keeps a lane this wide free along its trailing edge (in the
    // inspector, or beside the screen while the inspector is hidden), so the closed tab covers
    // nothing.
    static constexpr int handleWidth = 26;

    // Lays itself over `host`'s trailing edge, vertically centred, and follows its size.
    FeedbackTab(FeedbackForm* form, QWidget* host);

    FeedbackForm& form() const { return *form_; }
    QAbstractButton* handle() const { return handle_; }
    QWidget* panel() const { return panel_; }
    QPlainTextEdit* messageField() const { return message_; }
    QLineEdit* emailField() const { return email_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* notSetUpLabel() const { return notSetUp_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    FeedbackForm* form_;
    QWidget* host_;
    QAbstractButton* handle_ = nullptr;
    QWidget* panel_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* notSetUp_ = nullptr;
};

}  // namespace zentra
