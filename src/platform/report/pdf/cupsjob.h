#pragma once
// A print job on a CUPS destination fed with a PDF as it is written: the bytes the printer gets
// are the PDF the writer makes, the same file a save gives.
#include <QIODevice>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace esc::report::pdf {

struct PrintJobOptions {
    enum class Sides { OneSided, LongEdge, ShortEdge };
    QString title;          // the job's name
    int copies = 1;
    bool collate = true;
    Sides sides = Sides::OneSided;
    // Further job options (name, value) as the print dialog's CUPS page set them ("page-set",
    // "number-up", "job-hold-until", ...); copies, collation and sides above take precedence.
    std::vector<std::pair<QByteArray, QByteArray>> more;
};

class CupsJob : public QIODevice {
public:
    // True when `printer` names a CUPS destination ("queue" or "queue/instance") or is an IPP
    // address ("ipp://host:port/path", "ipps://...").
    static bool knows(const QString& printer);

    // Creates the job and starts its document. Raises esc::Exception (Portuguese, with CUPS's
    // reason) when the destination is unknown or refuses the job.
    CupsJob(const QString& printer, const PrintJobOptions& options);
    // Cancels the job unless finish() succeeded.
    ~CupsJob() override;

    // Ends the document: the job prints. Raises esc::Exception when CUPS refuses it.
    void finish();
    int jobId() const;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace esc::report::pdf
