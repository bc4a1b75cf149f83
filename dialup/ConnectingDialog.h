// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

#include <QDialog>

#include <memory>

class DialUpLink;
namespace Ui {
class TForm9;
}

// The connecting dialog: the progress of a dial and its Cancel button. Not modal;
// closing it by its frame only hides it, the dial goes on.
class TForm9 : public QDialog, public ConnectingView {
    Q_OBJECT
public:
    explicit TForm9(DialUpLink& link, QWidget* parent = nullptr);
    ~TForm9() override;

    void SetCaption(const QString& caption) override;
    void SetStatus(const QString& status) override;
    void ShowInFront() override;
    void HideDialog() override;

    void Button1Click();

private:
    std::unique_ptr<Ui::TForm9> ui;
    DialUpLink& m_link;
};

using ConnectingDialog = TForm9;
