#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace rtl {

/// Base of every error the platform and the module raise. The message is the
/// text shown to the user; what() gives it in UTF-8 for logs and test output.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    /// Replaces the message, keeping the error object (used to put a context in front).
    void setMessage(QString message)
    {
        m_message = std::move(message);
        m_utf8 = m_message.toUtf8();
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The text to show for any error: the message of ours, or the runtime's own.
inline QString MensajeDe(const std::exception &e)
{
    if (const auto *propio = dynamic_cast<const Exception *>(&e))
        return propio->message();
    return QString::fromUtf8(e.what());
}

/// A text or value that cannot be converted (numbers, dates, invalid date or time parts).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

/// A variant that cannot be converted to the requested kind. Kept apart from
/// EConvertError because callers such as EsFecha tell the two apart.
class EVariantTypeCastError : public Exception
{
public:
    using Exception::Exception;
};

/// Floating-point division by zero.
class EZeroDivide : public Exception
{
public:
    using Exception::Exception;
};

/// Reading or writing a file failed.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace rtl
