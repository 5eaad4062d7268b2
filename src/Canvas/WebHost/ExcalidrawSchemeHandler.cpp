#include "Canvas/WebHost/ExcalidrawSchemeHandler.h"

#include "Canvas/ExcalidrawBundle.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

ExcalidrawSchemeHandler::ExcalidrawSchemeHandler(std::optional<QString> rootDir, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_rootDir(std::move(rootDir))
{
}

void ExcalidrawSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(ExcalidrawBundle::scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void ExcalidrawSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    auto fail = [&](int code) {
        job->fail(code == 404 ? QWebEngineUrlRequestJob::UrlNotFound : QWebEngineUrlRequestJob::RequestFailed);
        emit requestRefused(url, code);
    };
    const auto path = ExcalidrawBundle::resolve(m_rootDir, url);
    if (!path) {
        fail(path.error());
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(404);
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(404);
        return;
    }
    const QString type = ExcalidrawBundle::mimeType(QFileInfo(*path).suffix());
    QByteArray contentType = type.toUtf8();
    if (const auto encoding = ExcalidrawBundle::textEncodingName(type))
        contentType += "; charset=" + encoding->toUtf8();
    auto* body = new QBuffer(job);
    body->setData(bytes);
    body->open(QIODevice::ReadOnly);
    job->reply(contentType, body);
}

#include "moc_ExcalidrawSchemeHandler.cpp"
