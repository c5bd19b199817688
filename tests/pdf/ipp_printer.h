/*
 * Runs a one-thread server that accepts a connection, answers its requests one after another, and
 * records the jobs it receives. The constructor opens the socket and starts the thread; serve
 * passes each connection to handle, which reads one HTTP request with its IPP message, lets
 * respond fill in the answer, and writes it back. A job arrives in two steps: the create request
 * stores its attributes under a new id, and the send request adds the document to that id. The job
 * map is shared between the server thread and the test, so a mutex guards it, and tests read it
 * through a copy.
 */
#pragma once
// A print queue for tests: a small IPP printer on the loopback address, served by libcups's own
// HTTP and IPP code, that keeps what it is sent (the job's attributes and its document's bytes).
// It stands for a CUPS queue without touching the machine's printers or starting a print server:
// the engine reaches it through the same libcups calls as a real destination
// (ipp://127.0.0.1:PORT/ipp/print).
#include <cups/cups.h>

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pdftest {

class IppPrinter {
public:
    // What was received for one job. completed means that a document arrived in full, not that
    // anything was printed; cancelled is set by a cancel request and leaves the other fields
    // alone.
    struct Job {
        std::map<std::string, std::string> attributes; // job template attributes, as text
        QByteArray document;
        std::string format;
        bool completed = false, cancelled = false;
    };

    // Leaves the port at zero in the address, so the system picks a free one, and getsockname
    // reads back which. If a step fails, port_ stays 0 and no thread starts, so a test should
    // check running() first.
    IppPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Started last, once the port is known and the members are initialised. The port does not
        // change after this, so the thread reads it without a lock.
        thread_ = std::thread([this] { serve(); });
    }
    // Order matters: raise the flag, wait for the thread, then close the socket the thread was
    // polling. The join also keeps the mutex and the job map alive for as long as the thread can
    // use them.
    ~IppPrinter() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool running() const { return port_ > 0; }
    QString uri() const { return QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(port_); }
    // Returns a copy made under the lock, so a test can examine it while the server goes on
    // receiving.
    std::map<int, Job> jobs() {
        std::lock_guard lock(mu_);
        return jobs_;
    }

private:
    // Serves one connection at a time; another client waits in the listen queue until the current
    // connection ends.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 100 ms limit lets the loop notice stop_ even when no client connects.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            http_t* http = httpAcceptConnection(fd_, 1);
            if (!http)
                continue;
            while (!stop_ && handle(http)) {
            }
            httpClose(http);
        }
    }

    // One request on the connection; false when the connection is done.
    bool handle(http_t* http) {
        char resource[1024];
        http_state_t state;
        do {
            if (stop_ || !httpWait(http, 100)) {
                if (stop_)
                    return false;
                continue;
            }
            state = httpReadRequest(http, resource, sizeof resource);
        } while (!stop_ && state == HTTP_STATE_WAITING);
        // IPP requests travel as HTTP POST, so any other state ends the connection.
        if (stop_ || state != HTTP_STATE_POST)
            return false;
        http_status_t status;
        // Each CONTINUE means that more header lines are to come; OK means the headers are
        // complete.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        if (status != HTTP_STATUS_OK)
            return false;
        // A client that sent Expect: 100-continue may hold back its body until it gets this
        // answer, so it has to go out before the IPP message is read.
        if (httpGetExpect(http) == HTTP_STATUS_CONTINUE)
            httpWriteResponse(http, HTTP_STATUS_CONTINUE);
        ipp_t* request = ippNew();
        ipp_state_t s;
        // Stops where the attributes end. Document bytes that follow are still unread on the
        // connection, which is why respond also receives http.
        while ((s = ippRead(http, request)) != IPP_STATE_DATA)
            if (s == IPP_STATE_ERROR) {
                ippDelete(request);
                return false;
            }
        // Takes the request id and version from the request, so it is created before the request
        // is deleted.
        ipp_t* response = ippNewResponse(request);
        respond(http, request, response);
        ippDelete(request);
        httpClearFields(http);
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        // The length is taken after respond has added its attributes, since it must match the
        // message written below.
        httpSetLength(http, ippLength(response));
        bool ok = httpWriteResponse(http, HTTP_STATUS_OK) == 0;
        // Puts the message back at its start, so that ippWrite sends it from the header on.
        ippSetState(response, IPP_STATE_IDLE);
        while (ok && (s = ippWrite(http, response)) != IPP_STATE_DATA)
            ok = s != IPP_STATE_ERROR;
        ippDelete(response);
        return ok;
    }

    void respond(http_t* http, ipp_t* request, ipp_t* response) {
        switch (ippGetOperation(request)) {
        // Sends the same fixed description whatever attributes the client asked for. PDF is the
        // only document format it offers.
        case IPP_OP_GET_PRINTER_ATTRIBUTES: {
            const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported", nullptr, "none");
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-authentication-supported", nullptr, "none");
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Teste");
            ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
            ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
            const int ops[] = {IPP_OP_PRINT_JOB, IPP_OP_CREATE_JOB, IPP_OP_SEND_DOCUMENT, IPP_OP_CANCEL_JOB,
                               IPP_OP_GET_JOB_ATTRIBUTES, IPP_OP_GET_PRINTER_ATTRIBUTES};
            ippAddIntegers(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "operations-supported", int(std::size(ops)), ops);
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", nullptr, "application/pdf");
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-default", nullptr, "application/pdf");
            ippAddRange(response, IPP_TAG_PRINTER, "copies-supported", 1, 99);
            ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "copies-default", 1);
            const char* sides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
            ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "sides-supported", 3, nullptr, sides);
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "sides-default", nullptr, "one-sided");
            const char* handling[] = {"separate-documents-collated-copies", "separate-documents-uncollated-copies"};
            ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "multiple-document-handling-supported", 2, nullptr,
                          handling);
            const char* jobAttrs[] = {"copies", "sides", "multiple-document-handling", "job-name"};
            ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "job-creation-attributes-supported", 4, nullptr, jobAttrs);
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "ipp-versions-supported", nullptr, "2.0");
            ippSetStatusCode(response, IPP_STATUS_OK);
            break;
        }
        case IPP_OP_CREATE_JOB: {
            Job job;
            for (ipp_attribute_t* a = ippFirstAttribute(request); a; a = ippNextAttribute(request)) {
                // Separators between groups have no name and cannot be map keys. The operation
                // group is kept as well as the job group because IPP carries job-name there.
                if (!ippGetName(a) || (ippGetGroupTag(a) != IPP_TAG_JOB && ippGetGroupTag(a) != IPP_TAG_OPERATION))
                    continue;
                char value[1024];
                // Stores values as text, so a copies value of 2 is kept as "2".
                ippAttributeString(a, value, sizeof value);
                job.attributes[ippGetName(a)] = value;
            }
            std::lock_guard lock(mu_);
            // Jobs are never removed from the map, so size plus one gives 1, 2, 3 and no id is
            // used twice.
            const int id = int(jobs_.size()) + 1;
            jobs_[id] = job;
            addJob(response, id, IPP_JSTATE_PENDING);
            ippSetStatusCode(response, IPP_STATUS_OK);
            break;
        }
        case IPP_OP_SEND_DOCUMENT: {
            // A missing job-id reads as 0, which matches no job because ids start at 1, and the
            // request is answered with not found.
            const int id = ippGetInteger(ippFindAttribute(request, "job-id", IPP_TAG_INTEGER), 0);
            QByteArray data;
            char buf[65536];
            ssize_t n;
            // Reads the whole body before taking the lock, so a slow transfer does not block
            // jobs().
            while ((n = httpRead2(http, buf, sizeof buf)) > 0)
                data.append(buf, qsizetype(n));
            // httpRead2 gives 0 at the end of the body and a negative value on failure. The
            // connection state is checked too, so that a transfer cut short does not count as
            // complete.
            const bool whole = n == 0 && httpGetState(http) != HTTP_STATE_ERROR && httpError(http) == 0;
            std::lock_guard lock(mu_);
            auto it = jobs_.find(id);
            if (it == jobs_.end()) {
                ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                break;
            }
            // Appends, so a job sent in several documents keeps their bytes in order of arrival.
            // Bytes of a broken transfer are kept too, with completed left false.
            it->second.document += data;
            if (ipp_attribute_t* f = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE))
                it->second.format = ippGetString(f, 0, nullptr);
            it->second.completed = whole;
            addJob(response, id, IPP_JSTATE_PROCESSING);
            ippSetStatusCode(response, IPP_STATUS_OK);
            break;
        }
        case IPP_OP_CANCEL_JOB: {
            const int id = ippGetInteger(ippFindAttribute(request, "job-id", IPP_TAG_INTEGER), 0);
            std::lock_guard lock(mu_);
            // An unknown id changes nothing, and the answer is OK either way.
            if (auto it = jobs_.find(id); it != jobs_.end())
                it->second.cancelled = true;
            ippSetStatusCode(response, IPP_STATUS_OK);
            break;
        }
        default:
            // Discards the unread body, so that the next request on this connection does not start
            // in the middle of it.
            httpFlush(http);
            ippSetStatusCode(response, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
            break;
        }
    }

    // Adds the attributes by which the client identifies the job afterwards. The job's URI is the
    // printer's with the id appended, so job 3 ends in /3.
    void addJob(ipp_t* response, int id, ipp_jstate_t state) {
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + std::to_string(id);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
        ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
    }

    // These starting values mean "not set up": the destructor closes only a descriptor of 0 or
    // more, and running() needs a port above 0.
    int fd_ = -1, port_ = 0;
    // Atomic because the destructor sets it on the test's thread while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::map<int, Job> jobs_;
};

} // namespace pdftest
