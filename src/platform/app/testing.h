#pragma once
// Test helpers: capture message boxes and beeps, and act on a modal window once it is running.
#include "platform/app/messageboxes.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace esc::app::testing {

// Records every message box instead of showing it; answers with `answer`.
class MessageCapture {
public:
    explicit MessageCapture(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        auto log = log_;
        previous_ = MessageBoxes::setSink([log, answer](const MessageRequest& r) {
            log->push_back(r);
            return answer;
        });
    }
    ~MessageCapture() { MessageBoxes::setSink(std::move(previous_)); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<MessageRequest>& messages() const { return *log_; }
    int count() const { return int(log_->size()); }
    void clear() { log_->clear(); }

private:
    std::shared_ptr<std::vector<MessageRequest>> log_ = std::make_shared<std::vector<MessageRequest>>();
    MessageBoxes::Sink previous_;
};

// Counts beeps instead of sounding them.
class BeepCounter {
public:
    BeepCounter()
    {
        auto n = count_;
        previous_ = setBeepSink([n] { ++*n; });
    }
    ~BeepCounter() { setBeepSink(std::move(previous_)); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

    int count() const { return *count_; }
    void reset() { *count_ = 0; }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
    BeepSink previous_;
};

// Runs `action` once, with the modal widget, as soon as a modal widget other than the one active
// now is running (polled from the event loop, which a modal exec() keeps spinning). Gives up after
// timeoutMs. fired() tells whether the action ran.
class OnModal {
public:
    explicit OnModal(std::function<void(QWidget*)> action, int timeoutMs = 5000)
        : state_(std::make_shared<State>())
    {
        state_->action = std::move(action);
        state_->before = QApplication::activeModalWidget();
        state_->timer = new QTimer;
        state_->remaining = timeoutMs / 10 + 1;
        auto st = state_;
        QObject::connect(state_->timer, &QTimer::timeout, [st] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w != st->before && w->isVisible()) {
                st->timer->stop();
                st->fired = true;
                auto act = std::move(st->action);
                act(w);
                return;
            }
            if (--st->remaining <= 0)
                st->timer->stop();
        });
        state_->timer->start(10);
    }
    ~OnModal()
    {
        state_->timer->stop();
        delete state_->timer;
        state_->timer = nullptr;
    }
    OnModal(const OnModal&) = delete;
    OnModal& operator=(const OnModal&) = delete;

    bool fired() const { return state_->fired; }

private:
    struct State {
        std::function<void(QWidget*)> action;
        QPointer<QWidget> before;
        QTimer* timer = nullptr;
        int remaining = 0;
        bool fired = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace esc::app::testing
