#pragma once
// The level editor's object tree as its benchmarks build it: the layers root and one layer "main"
// under it, the tree's events going to the layer list, which holds the layer.
#include "editors/level/objects/Layer.h"
#include "editors/level/objects/LayerList.h"
#include "framework/gui/TreeWidget.h"

namespace wz::bench {

// Makes `tree` and the layer; returns the layer's node, under which the benchmark adds its
// objects. `nodeFlags` is raised on both nodes beside the group flag (e.g. expanded).
inline wz::gui::CTreeWidget::CNode* AddMainLayer(wz::gui::CTreeWidgetPtrT& tree, q5::le::CLayerList& layers,
                                                 q5::le::CLayerPtrT& layer, unsigned nodeFlags = 0) {
  using CNode = wz::gui::CTreeWidget::CNode;
  tree = new wz::gui::CTreeWidget();
  tree->SetEventHandler(layers.TreeEventHandler());
  CNode* root = tree->AddNode(wz::graphics::CImage(), L"Layers", nullptr, q5::le::NodeLayersRoot, nullptr);
  root->RaiseFlag(CNode::FlagGroup | nodeFlags);
  CNode* layerNode = tree->AddNode(wz::graphics::CImage(), L"main", root, q5::le::NodeLayer, nullptr);
  layerNode->RaiseFlag(CNode::FlagGroup | nodeFlags);
  layer = new q5::le::CLayer(layerNode, nullptr);
  layerNode->SetUserData(layer.get());
  layers.AddLayer(layer, nullptr);
  return layerNode;
}

}  // namespace wz::bench
