/*
 * Sends a document to a CUPS printer as a stream. The constructor finds the destination, connects,
 * creates the job and opens its document; writes through QIODevice then go straight to that
 * connection, and finish() ends the document. The CUPS handles and the job's progress sit in one
 * state object, whose destructor frees them and cancels a job that was not finished. That also
 * covers a constructor that throws halfway.
 */
#include "platform/report/pdf/cupsjob.h"
#include "platform/common/errors.h"

#include <cups/cups.h>

namespace esc::report::pdf {

namespace {

bool isUri(const QString& printer) {
    return printer.startsWith(QLatin1String("ipp://")) || printer.startsWith(QLatin1String("ipps://"));
}

// The destination for a queue name ("queue/instance") or an IPP address; null when unknown.
cups_dest_t* findDest(const QString& printer) {
    // The caller owns the result and releases it with cupsFreeDests(1, dest).
    if (printer.isEmpty())
        return nullptr;
    if (isUri(printer)) {
        // An IPP printer addressed directly: connected to at that address, not through the
        // local print server.
        const QByteArray uri = printer.toUtf8();
        cups_dest_t* dest = cupsGetDestWithURI(nullptr, uri.constData());
        // cupsAddOption may move the array and returns the new count, so both must be stored back
        // in the destination.
        if (dest)
            dest->num_options = cupsAddOption("printer-uri-supported", uri.constData(), dest->num_options, &dest->options);
        return dest;
    }
    // "laser/draft" gives the queue "laser" and the instance "draft"; "laser" and "laser/" both
    // ask for the queue with a null instance.
    const qsizetype slash = printer.indexOf(QLatin1Char('/'));
    const QByteArray name = printer.left(slash < 0 ? printer.size() : slash).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : printer.mid(slash + 1).toUtf8();
    return cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
}

// CUPS keeps only the latest message, so this must be read before another CUPS call replaces it.
QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

} // namespace

struct CupsJob::State {
    cups_dest_t* dest = nullptr;
    http_t* http = nullptr;
    cups_dinfo_t* info = nullptr;
    int options = 0;
    cups_option_t* option = nullptr;
    int job = 0;
    bool started = false, finished = false;
    QString printer;

    ~State() {
        // A job id above 0 means the job exists on the server, even if its document was never
        // started.
        if (job > 0 && !finished) {
            // A document cut short is never ended as if complete: its connection is dropped, and
            // the job is cancelled over a new one.
            if (started && http) {
                httpClose(http);
                http = cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, 30000, nullptr, nullptr, 0, nullptr, nullptr);
            }
            // Without a connection, as when the new one fails, the cancel is skipped and only the
            // handles are freed.
            if (http)
                cupsCancelDestJob(http, dest, job);
        }
        cupsFreeOptions(options, option);
        if (info)
            cupsFreeDestInfo(info);
        if (http)
            httpClose(http);
        // Freed last, because reconnecting and cancelling above still need the destination.
        if (dest)
            cupsFreeDests(1, dest);
    }
    [[noreturn]] void fail(const QString& what) const {
        // Both values go into one arg() call, so a "%2" inside the printer's name is not taken for
        // a placeholder.
        throw esc::Exception(QStringLiteral("Não foi possível imprimir em %1: %2").arg(printer, what));
    }
};

bool CupsJob::knows(const QString& printer) {
    cups_dest_t* dest = findDest(printer);
    if (!dest)
        return false;
    // Only the lookup counts: no connection to the printer is opened here, so the constructor can
    // still fail for a name that passed.
    cupsFreeDests(1, dest);
    return true;
}

// The state is a complete member before the body runs, so its destructor cleans up after any
// fail() below although ~CupsJob() is not run.
CupsJob::CupsJob(const QString& printer, const PrintJobOptions& o) : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.printer = printer;
    s.dest = findDest(printer);
    if (!s.dest)
        s.fail(QStringLiteral("a impressora não foi encontrada."));
    s.http = cupsConnectDest(s.dest, CUPS_DEST_FLAGS_NONE, 30000, nullptr, nullptr, 0, nullptr, nullptr);
    if (!s.http)
        s.fail(lastError());
    s.info = cupsCopyDestInfo(s.http, s.dest);
    if (!s.info)
        s.fail(lastError());
    // The destination's own defaults first (lpoptions), then the dialog's choices.
    for (int i = 0; i < s.dest->num_options; ++i)
        s.options = cupsAddOption(s.dest->options[i].name, s.dest->options[i].value, s.options, &s.option);
    for (const auto& [name, value] : o.more)
        if (!name.isEmpty())
            s.options = cupsAddOption(name.constData(), value.constData(), s.options, &s.option);
    // Adding an option again replaces its value, so copies and sides must come after the defaults
    // and the dialog's list to win. A count of 0 or less is sent as 1.
    s.options = cupsAddOption(CUPS_COPIES, QByteArray::number(std::max(1, o.copies)).constData(), s.options, &s.option);
    // For a single copy nothing is set here, so a value from the defaults or the dialog's list
    // stays.
    if (o.copies > 1)
        s.options = cupsAddOption("multiple-document-handling",
                                  o.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                                  s.options, &s.option);
    // One-sided is sent explicitly too, or a queue set to two-sided by default would keep that.
    const char* sides = o.sides == PrintJobOptions::Sides::LongEdge    ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                        : o.sides == PrintJobOptions::Sides::ShortEdge ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                                                       : CUPS_SIDES_ONE_SIDED;
    s.options = cupsAddOption(CUPS_SIDES, sides, s.options, &s.option);
    const QByteArray title = o.title.toUtf8();
    // Stores the new id in s.job; from here on, a failure also cancels the job.
    if (cupsCreateDestJob(s.http, s.dest, s.info, &s.job, title.constData(), s.options, s.option) != IPP_STATUS_OK || s.job <= 0)
        s.fail(lastError());
    // HTTP_STATUS_CONTINUE means the server is waiting for the document's bytes; the final 1 marks
    // this as the job's last document.
    if (cupsStartDestDocument(s.http, s.dest, s.info, s.job, title.constData(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE)
        s.fail(lastError());
    s.started = true;
    // Unbuffered, so each write reaches writeData() at once and its failure shows at that write.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Defined here because unique_ptr needs the complete State to destroy it.
CupsJob::~CupsJob() = default;

int CupsJob::jobId() const { return s_->job; }

qint64 CupsJob::writeData(const char* data, qint64 size) {
    State& s = *s_;
    // Sent in pieces of at most 1 MiB: 2.5 MiB goes out as 1, 1 and 0.5. A failure returns -1 even
    // if earlier pieces went out, so the caller cannot resume from the result.
    for (qint64 done = 0; done < size;) {
        const size_t n = size_t(std::min<qint64>(size - done, 1 << 20));
        if (cupsWriteRequestData(s.http, data + done, n) != HTTP_STATUS_CONTINUE) {
            setErrorString(lastError());
            return -1;
        }
        done += qint64(n);
    }
    return size;
}

void CupsJob::finish() {
    State& s = *s_;
    const ipp_status_t status = cupsFinishDestDocument(s.http, s.dest, s.info);
    // Cleared before the status is checked: the document is over either way, so after a refusal
    // the destructor cancels on the same connection instead of dropping it.
    s.started = false;
    // The statuses up to this one are all forms of success, including those that report ignored
    // options.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        s.fail(lastError());
    // Set only after CUPS has accepted the document, because it is what keeps the destructor from
    // cancelling the job.
    s.finished = true;
    close();
}

} // namespace esc::report::pdf
