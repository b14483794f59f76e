#pragma once

#include "engine/executioncontext.h"
#include "model/anycodable.h"
#include "model/nodeconfig.h"
#include "model/workflowsnapshot.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <stop_token>


// A failure of the platform beneath a system node (a process that cannot
// start, a transfer that broke), passed on with the platform's own words.
class SystemActionError : public std::runtime_error {
public:
    explicit SystemActionError(const QString& message) : std::runtime_error(message.toStdString()) { }
};

// The run's stop token, for the platform calls (child processes, HTTP
// transfers) that take one.
class RunStopToken {
public:
    explicit RunStopToken(const ExecutionContext& context) : m_token(context.stopToken()) { }
    std::stop_token token() const { return m_token; }

private:
    std::stop_token m_token;
};
