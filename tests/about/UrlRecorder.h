// Receives what the program hands to the desktop's default handler, for one scheme,
// while it lives.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

namespace dxtest {

class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    explicit UrlRecorder(const QString& scheme) : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    std::vector<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened.push_back(url); }

  private:
    QString scheme_;
};

} // namespace dxtest
