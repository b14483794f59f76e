#pragma once

#include "ai/aihttp.h"
#include "support/loopbackhttpserver.h"

#include <QJsonDocument>
#include <QJsonObject>

// The JSON body a stand-in server received, as an object.
inline QJsonObject bodyOf(const LoopbackHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

inline AIConnection testConnection()
{
    return AIConnection { std::make_shared<HttpClient>(), {} };
}

// The exception a call throws, as its what() text; empty when none.
template <typename Call>
QString thrownText(Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}
