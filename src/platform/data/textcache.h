#pragma once
// A process-wide, thread-safe memo of what is derived from a statement's text (its parameter
// names, its positional form, its translation): a program runs the same few texts again and again.
#include <QHash>
#include <QString>
#include <mutex>

namespace esc::data {

template <class Value>
class TextCache {
public:
    template <class Make>
    Value get(const QString& text, Make make)
    {
        {
            const std::lock_guard lock(mutex_);
            if (const auto it = map_.constFind(text); it != map_.constEnd())
                return *it;
        }
        Value v = make(text);
        const std::lock_guard lock(mutex_);
        // Endless distinct texts (a program that writes values into its statements) do not grow
        // it without bound.
        if (map_.size() >= kLimit)
            map_.clear();
        map_.insert(text, v);
        return v;
    }

private:
    static constexpr qsizetype kLimit = 256;
    std::mutex mutex_;
    QHash<QString, Value> map_;
};

} // namespace esc::data
