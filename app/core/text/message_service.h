// Message boxes as the core asks for them: a text, a box type and the user's answer. The
// program shows them with Qt (app/qt); tests answer them from a script and see what was asked.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pexora::core {

// Box types and answers with the values the program's callers compare against.
enum BoxType : int { kBoxOk = 0, kBoxOkCancel = 1 };
enum BoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2 };

struct Message {
    int stringId = 0;      // the string-table id the text comes from; 0 for a text of its own
    std::string text;      // as shown
    int boxType = kBoxOk;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the message and returns the user's answer. May be called from worker threads.
    virtual int Show(const Message& message) = 0;
};

// Records every message and answers from a queue (OK once the queue is empty).
class ScriptedMessages final : public MessageService {
public:
    void answer(int next) {
        std::lock_guard lock(mutex_);
        answers_.push_back(next);
    }
    int Show(const Message& message) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(message);
        if (answers_.empty()) return kAnswerOk;
        const int next = answers_.front();
        answers_.pop_front();
        return next;
    }
    std::vector<Message> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Message> shown_;
};

} // namespace pexora::core
