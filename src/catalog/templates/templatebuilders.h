#pragma once

#include <memory>

class Workflow;

// One builder per built-in template, grouped in files by theme.

// Starter templates.
std::unique_ptr<Workflow> buildFileBackupNotifier();
std::unique_ptr<Workflow> buildDownloadOrganizer();
std::unique_ptr<Workflow> buildScheduledReminder();
std::unique_ptr<Workflow> buildAppLaunchLogger();
std::unique_ptr<Workflow> buildAIFileSummarizer();

// Classifier, build and health-check templates.
std::unique_ptr<Workflow> buildSmartClassifier();
std::unique_ptr<Workflow> buildBuildWatcher();
std::unique_ptr<Workflow> buildAPIHealthCheck();

// Logging and monitoring templates.
std::unique_ptr<Workflow> buildHourlySystemLog();
std::unique_ptr<Workflow> buildClipboardLogger();
std::unique_ptr<Workflow> buildSystemHealthMonitor();

// File-sorting templates.
std::unique_ptr<Workflow> buildFileOrganizer();
std::unique_ptr<Workflow> buildUnzipAndTrash();

// AI and webhook templates.
std::unique_ptr<Workflow> buildAITextSummarizer();
std::unique_ptr<Workflow> buildWebhookHandler();

// Disk image install and photo import templates.
std::unique_ptr<Workflow> buildInstallDMG();
std::unique_ptr<Workflow> buildImagesToPhotos();

// Note and document filing templates.
std::unique_ptr<Workflow> buildTxtToObsidian();
std::unique_ptr<Workflow> buildSortDocumentsByExtension();

// Desktop and Applications housekeeping templates.
std::unique_ptr<Workflow> buildArchiveOldScreenshots();
std::unique_ptr<Workflow> buildColorCodeUnusedApps();
std::unique_ptr<Workflow> buildCleanDesktop();
