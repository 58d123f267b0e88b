// SPDX-License-Identifier: Apache-2.0
#include "app/ostrel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "discovery/discovery.h"

namespace {

QString OpenFirmwareDialog(QWidget* parent, const QString& startAt, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), startAt, filter);
}

}  // namespace

Ostrel::Ostrel(DevicePlatform& devicePlatform, QWidget* parent)
    : QMainWindow(parent), platform_(devicePlatform), chooseFile_(OpenFirmwareDialog) {
    ui.setupUi(this);
    ui.CheckMainProg->setVisible(false);
    busy = 0;
    workDirPath = QDir::currentPath();
    cfgDirPath = workDirPath + QStringLiteral("/CfgFile");
    RestoreSettings();
    OpenHistory();
    EnumVideoDevices(platform_, deviceMonikers, deviceFilters, deviceNodeIds);
    FillDeviceList();
    platform_.WatchDeviceChanges([this](const DeviceChange& change) { OnDeviceChange(change); });
#ifdef Q_OS_WIN
    // Windows sends them to this window as messages, which nativeEvent reads.
    platform_.ListenOnWindow(reinterpret_cast<void*>(winId()));
#endif
    ShowInitialFileSize();

    worker = new Worker;
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // The job record crosses in the signal; the worker thread runs the session's second half
    // on the job this thread prepared.
    connect(this, &Ostrel::StartLoadFwThread, worker,
            [this](const data_info& job) { RunJob(job); });
    connect(worker, &Worker::WorkerTheardState, this, &Ostrel::HandleWorkerTheardState);
    workerThread.start();
}

Ostrel::~Ostrel() {
    abort_.store(true);  // a running job stops at its next request and its slot returns
    workerThread.quit();
    workerThread.wait();
}

void Ostrel::SetMessagePresenter(MessagePresenter presenter) {
    presentMessage_ = [presenter = std::move(presenter)](QMessageBox::Icon icon,
                                                         const QString& text,
                                                         const QString&) { presenter(icon, text); };
}

void Ostrel::SetMessagePresenter(DetailedPresenter presenter) {
    presentMessage_ = std::move(presenter);
}

void Ostrel::SetFileChooser(FileChooser chooser) {
    chooseFile_ = std::move(chooser);
}

void Ostrel::Warn(const QString& text) {
    presentMessage_(QMessageBox::Warning, text, QString());
}

void Ostrel::ShowInitialFileSize() {
    const QString path = ui.pEditFilePath->text();
    if (!path.isEmpty()) {
        ui.pC51SZ->setText(QString::asprintf("%lldB", QFileInfo(path).size()));
    }
}
