// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QDialog>

#include <memory>

class DialUpLink;
namespace Ui {
class ConnectingDialog;
}

// The connecting dialog: the progress of a dial and its Cancel button. Not modal;
// closing it by its frame only hides it, the dial goes on.
class ConnectingDialog : public QDialog, public ConnectingView {
    Q_OBJECT
public:
    explicit ConnectingDialog(DialUpLink& link, QWidget* parent = nullptr);
    ~ConnectingDialog() override;

    void setCaption(const QString& caption) override;
    void setStatus(const QString& status) override;
    void showInFront() override;
    void hideDialog() override;

    void onCancelClicked();

private:
    std::unique_ptr<Ui::ConnectingDialog> ui;
    DialUpLink& m_link;
};
