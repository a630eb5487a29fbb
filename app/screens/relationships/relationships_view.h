#pragma once

// The Relationships workspace screen: a live multiple linear regression and a card correlating
// two fields. Its choices are its own (not saved with the project); it stages nothing.

#include "app/state/screens/relationships_workspace_presenter.h"

#include <QWidget>

#include <functional>


namespace zentra {

class PageScroll;

class StudioState;

class RelationshipsView final : public QWidget {
    Q_OBJECT
public:
    RelationshipsView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent = nullptr);

    const RelationshipsFields& fields() const { return fields_; }
    void setFields(RelationshipsFields fields);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QStringList numericNames() const;

    StudioState& state_;
    std::function<void(const QString&)> navigate_;
    RelationshipsFields fields_;
    PageScroll* scroll_ = nullptr;
};

}  // namespace zentra
