<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="menuAppItemQuit">
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message id="menuFileItem">
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message id="menuOpen">
        <source>&amp;Open Adjustment File…</source>
        <translation>調整ファイルを開く(&amp;O)…</translation>
    </message>
    <message id="menuSaveAs">
        <source>Save Adjustment File &amp;As…</source>
        <translation>調整ファイルを別名で保存(&amp;A)…</translation>
    </message>
    <message id="menuFactory">
        <source>&amp;Restore Factory Settings</source>
        <translation>工場出荷時の設定に戻す(&amp;R)</translation>
    </message>
    <message id="menuEditItem">
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message id="menuEditUndo">
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message id="menuEditRedo">
        <source>&amp;Redo</source>
        <translation>やり直す(&amp;R)</translation>
    </message>
    <message id="menuEditCut">
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message id="menuEditCopy">
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message id="menuEditPaste">
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message id="menuEditSelectAll">
        <source>Select &amp;All</source>
        <translation>すべて選択(&amp;A)</translation>
    </message>
    <message id="menuViewItem">
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message id="menuFocusAdjustment">
        <source>Focus A&amp;djustment</source>
        <translation>フォーカス調整(&amp;D)</translation>
    </message>
    <message id="menuFocusLimit">
        <source>Focus &amp;Limiter</source>
        <translation>フォーカスリミッター(&amp;L)</translation>
    </message>
    <message id="menuCustom">
        <source>O&amp;ther Settings</source>
        <translation>その他の設定(&amp;T)</translation>
    </message>
    <message id="menuHelpItem">
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message id="menuHelpItemAbout">
        <source>&amp;About Varnix Utility</source>
        <translation>Varnix Utility について(&amp;A)</translation>
    </message>
    <message id="menuHelpItemDownloadSite">
        <source>&amp;Download Site</source>
        <translation>ダウンロードサイト(&amp;D)</translation>
    </message>
    <message id="menuHelpItemManual">
        <source>User &amp;Manual</source>
        <translation>取扱説明書(&amp;M)</translation>
    </message>
    <message id="menuHelpItemUserInformation">
        <source>&amp;Information for Users</source>
        <translation>ユーザーの皆様へ(&amp;I)</translation>
    </message>
    <message id="downloadUrl">
        <source>https://www.varnix.example/en/download/</source>
        <translation>https://www.varnix.example/ja/download/</translation>
    </message>
    <message id="manualUrl">
        <source>https://www.varnix.example/en/manual/</source>
        <translation>https://www.varnix.example/ja/manual/</translation>
    </message>
    <message id="dialogBtnOK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="dialogBtnCancel">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="dialogBtnYes">
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message id="dialogBtnNo">
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message id="dialogCustomizeCautionTitle">
        <source>Write the settings to the lens?</source>
        <translation>設定をレンズに書き込みますか？</translation>
    </message>
    <message id="dialogCustomizeCautionMessage">
        <source>The edited settings replace the settings stored in the lens. Do not remove the lens or the adapter while writing.</source>
        <translation>編集した設定でレンズ内の設定を置き換えます。書き込み中はレンズやアダプターを外さないでください。</translation>
    </message>
    <message id="dialogInitializeCautionTitle">
        <source>Restore the factory settings?</source>
        <translation>工場出荷時の設定に戻しますか？</translation>
    </message>
    <message id="dialogInitializeCautionMessage">
        <source>All settings of the lens return to their factory values.</source>
        <translation>レンズのすべての設定が工場出荷時の値に戻ります。</translation>
    </message>
    <message id="dialogSetAdjustDataCompleteTitle">
        <source>Settings written</source>
        <translation>設定を書き込みました</translation>
    </message>
    <message id="dialogSetAdjustDataCompleteMessage">
        <source>The lens now uses the edited settings.</source>
        <translation>レンズは編集した設定で動作します。</translation>
    </message>
    <message id="dialogSetDefaultDataCompleteTitle">
        <source>Factory settings restored</source>
        <translation>工場出荷時の設定に戻しました</translation>
    </message>
    <message id="dialogSetDefaultDataCompleteMessage">
        <source>The lens now uses its factory settings.</source>
        <translation>レンズは工場出荷時の設定で動作します。</translation>
    </message>
    <message id="dialogUpdateAdapterConfirmTitle">
        <source>New adapter firmware</source>
        <translation>新しいアダプターファームウェア</translation>
    </message>
    <message id="dialogUpdateAdapterConfirmMessage">
        <source>Newer firmware for the adapter is available. Update now?</source>
        <translation>アダプターの新しいファームウェアがあります。今すぐアップデートしますか？</translation>
    </message>
    <message id="dialogUpdateAdapterCautionTitle">
        <source>Before the adapter update</source>
        <translation>アダプターのアップデートの前に</translation>
    </message>
    <message id="dialogUpdateAdapterCautionMessage">
        <source>Do not remove the adapter or quit the program until the update has finished.</source>
        <translation>アップデートが終わるまでアダプターを外したりプログラムを終了したりしないでください。</translation>
    </message>
    <message id="dialogUpdateLensConfirmTitle">
        <source>New lens firmware</source>
        <translation>新しいレンズファームウェア</translation>
    </message>
    <message id="dialogUpdateLensConfirmMessage">
        <source>Newer firmware for the lens is available. Update now?</source>
        <translation>レンズの新しいファームウェアがあります。今すぐアップデートしますか？</translation>
    </message>
    <message id="dialogUpdateLensCautionTitle">
        <source>Before the lens update</source>
        <translation>レンズのアップデートの前に</translation>
    </message>
    <message id="dialogUpdateLensCautionMessage">
        <source>Do not remove the lens or the adapter until the update has finished. The lens settings return to their factory values.</source>
        <translation>アップデートが終わるまでレンズやアダプターを外さないでください。レンズの設定は工場出荷時の値に戻ります。</translation>
    </message>
    <message id="dialogUpdateLensLatestTitle">
        <source>Firmware is up to date</source>
        <translation>ファームウェアは最新です</translation>
    </message>
    <message id="dialogUpdateLensLatestMessage">
        <source>The lens already has the newest firmware.</source>
        <translation>レンズのファームウェアはすでに最新です。</translation>
    </message>
    <message id="dialogUpdateCompleteTitle">
        <source>Update finished</source>
        <translation>アップデートが完了しました</translation>
    </message>
    <message id="dialogUpdateCompleteMessage">
        <source>The firmware was updated.</source>
        <translation>ファームウェアをアップデートしました。</translation>
    </message>
    <message id="dialogUserInformationTitle">
        <source>Information for users</source>
        <translation>ユーザーの皆様へ</translation>
    </message>
    <message id="dialogUserInformationMessage">
        <source>Connect one adapter at a time and keep the lens attached while the program talks to it.</source>
        <translation>アダプターは1台ずつ接続し、通信中はレンズを取り付けたままにしてください。</translation>
    </message>
    <message id="dialogAdapterConnectErrorTitle">
        <source>Adapter not found</source>
        <translation>アダプターが見つかりません</translation>
    </message>
    <message id="dialogAdapterConnectErrorMessage">
        <source>Check the USB cable and connect the adapter.</source>
        <translation>USBケーブルを確認し、アダプターを接続してください。</translation>
    </message>
    <message id="dialogAdapterConnectErrorReasonQuit">
        <source>Varnix Utility closes when you press OK. Start it again once the adapter is connected.</source>
        <translation>OK を押すと Varnix Utility は終了します。アダプターを接続してから、もう一度起動してください。</translation>
    </message>
    <message id="dialogAdapterConnectErrorReasonReopen">
        <source>When you press OK, Varnix Utility looks for the adapter again by itself.</source>
        <translation>OK を押すと、アダプターを自動的に探し直します。</translation>
    </message>
    <message id="dialogAdapterOpenErrorTitle">
        <source>Adapter cannot be opened</source>
        <translation>アダプターを開けません</translation>
    </message>
    <message id="dialogAdapterOpenErrorMessagePermission">
        <source>The adapter is connected, but your user may not open it. Install the udev rule from the README and replug the adapter, or add your user to the &quot;dialout&quot; group and log in again.</source>
        <translation>アダプターは接続されていますが、このユーザーには使用する権限がありません。README の udev ルールをインストールしてアダプターを挿し直すか、ユーザーを「dialout」グループに追加してログインし直してください。</translation>
    </message>
    <message id="dialogAdapterOpenErrorMessageBusy">
        <source>The adapter is connected, but another program is using it. Close that program.</source>
        <translation>アダプターは接続されていますが、別のプログラムが使用中です。そのプログラムを終了してください。</translation>
    </message>
    <message id="dialogAdapterOpenErrorReasonQuit">
        <source>Varnix Utility closes when you press OK. Start it again once that is done.</source>
        <translation>OK を押すと Varnix Utility は終了します。対処が済んだら、もう一度起動してください。</translation>
    </message>
    <message id="dialogLensDisconnectedErrorTitle">
        <source>Lens removed</source>
        <translation>レンズが外されました</translation>
    </message>
    <message id="dialogLensDisconnectedErrorMessage">
        <source>Attach the lens to the adapter again.</source>
        <translation>レンズをアダプターに取り付け直してください。</translation>
    </message>
    <message id="dialogNetworkConnectErrorTitle">
        <source>No connection to the server</source>
        <translation>サーバーに接続できません</translation>
    </message>
    <message id="dialogNetworkConnectErrorMessage">
        <source>The adapter information could not be downloaded. Check the network connection.</source>
        <translation>アダプター情報をダウンロードできませんでした。ネットワーク接続を確認してください。</translation>
    </message>
    <message id="dialogOverCurrentErrorTitle">
        <source>Over-current</source>
        <translation>過電流</translation>
    </message>
    <message id="dialogOverCurrentErrorMessage">
        <source>The adapter detected an over-current. Remove the lens and check it.</source>
        <translation>アダプターが過電流を検出しました。レンズを外して確認してください。</translation>
    </message>
    <message id="dialogLensConnectErrorTitle">
        <source>Lens not connected</source>
        <translation>レンズに接続できません</translation>
    </message>
    <message id="dialogLensConnectErrorMessage">
        <source>Remove the lens and attach it again.</source>
        <translation>レンズを外して取り付け直してください。</translation>
    </message>
    <message id="dialogGetModelInfoErrorTitle">
        <source>Lens information unavailable</source>
        <translation>レンズ情報を取得できません</translation>
    </message>
    <message id="dialogGetModelInfoErrorMessage">
        <source>The information about this lens model could not be read.</source>
        <translation>このレンズのモデル情報を読み込めませんでした。</translation>
    </message>
    <message id="dialogGetModelInfoErrorReasonReattach">
        <source>Check the network connection, then remove the lens from the adapter and attach it again.</source>
        <translation>ネットワーク接続を確認してから、レンズをアダプターから取り外し、もう一度取り付けてください。</translation>
    </message>
    <message id="dialogGetAdjustDataErrorTitle">
        <source>Settings not read</source>
        <translation>設定を読み込めません</translation>
    </message>
    <message id="dialogGetAdjustDataErrorMessage">
        <source>The lens settings could not be read. The factory settings are shown.</source>
        <translation>レンズの設定を読み込めませんでした。工場出荷時の設定を表示します。</translation>
    </message>
    <message id="dialogSetAdjustDataErrorTitle">
        <source>Settings not written</source>
        <translation>設定を書き込めません</translation>
    </message>
    <message id="dialogSetAdjustDataErrorMessage">
        <source>Writing the settings to the lens failed.</source>
        <translation>レンズへの設定の書き込みに失敗しました。</translation>
    </message>
    <message id="dialogSetDefaultDataErrorTitle">
        <source>Factory settings not restored</source>
        <translation>工場出荷時の設定に戻せません</translation>
    </message>
    <message id="dialogSetDefaultDataErrorMessage">
        <source>Restoring the factory settings failed.</source>
        <translation>工場出荷時の設定に戻せませんでした。</translation>
    </message>
    <message id="dialogSaveAdjustDataErrorTitle">
        <source>File not saved</source>
        <translation>ファイルを保存できません</translation>
    </message>
    <message id="dialogSaveAdjustDataErrorMessage">
        <source>The adjustment file could not be saved.</source>
        <translation>調整ファイルを保存できませんでした。</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorTitle">
        <source>File not loaded</source>
        <translation>ファイルを読み込めません</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorMessage">
        <source>The adjustment file could not be loaded.</source>
        <translation>調整ファイルを読み込めませんでした。</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonFormat">
        <source>The file is not an adjustment file.</source>
        <translation>調整ファイルの形式ではありません。</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonModel">
        <source>The file belongs to another lens model.</source>
        <translation>別のレンズモデルのファイルです。</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonValue">
        <source>The file holds a value that is not valid.</source>
        <translation>ファイルに無効な値が含まれています。</translation>
    </message>
    <message id="dialogUpdateErrorTitle">
        <source>Update failed</source>
        <translation>アップデートに失敗しました</translation>
    </message>
    <message id="dialogUpdateErrorMessage">
        <source>The firmware could not be updated.</source>
        <translation>ファームウェアをアップデートできませんでした。</translation>
    </message>
    <message id="dialogUpdateErrorReasonNetwork">
        <source>The server could not be reached.</source>
        <translation>サーバーに接続できませんでした。</translation>
    </message>
    <message id="dialogUpdateErrorReasonDownload">
        <source>The firmware could not be downloaded.</source>
        <translation>ファームウェアをダウンロードできませんでした。</translation>
    </message>
    <message id="dialogUpdateErrorReasonDecode">
        <source>The firmware file is damaged.</source>
        <translation>ファームウェアファイルが壊れています。</translation>
    </message>
    <message id="dialogUpdateErrorReasonSend">
        <source>Sending the firmware to the device failed.</source>
        <translation>デバイスへのファームウェアの送信に失敗しました。</translation>
    </message>
    <message id="dialogOpenLicenseErrorTitle">
        <source>Licence not opened</source>
        <translation>使用許諾書を開けません</translation>
    </message>
    <message id="dialogOpenLicenseErrorMessage">
        <source>The licence document could not be opened.</source>
        <translation>使用許諾書を開けませんでした。</translation>
    </message>
    <message id="dialogOpenManualErrorTitle">
        <source>Manual not opened</source>
        <translation>取扱説明書を開けません</translation>
    </message>
    <message id="dialogOpenManualErrorMessage">
        <source>The user manual could not be opened.</source>
        <translation>取扱説明書を開けませんでした。</translation>
    </message>
    <message id="dialogSetAdjustDataTitle">
        <source>Writing</source>
        <translation>書き込み中</translation>
    </message>
    <message id="dialogSetAdjustDataMessage">
        <source>Writing the settings to the lens.</source>
        <translation>レンズに設定を書き込んでいます。</translation>
    </message>
    <message id="dialogSetDefaultDataTitle">
        <source>Restoring</source>
        <translation>初期化中</translation>
    </message>
    <message id="dialogSetDefaultDataMessage">
        <source>Restoring the factory settings.</source>
        <translation>工場出荷時の設定に戻しています。</translation>
    </message>
    <message id="dialogCheckUpdateTitle">
        <source>Checking</source>
        <translation>確認中</translation>
    </message>
    <message id="dialogCheckUpdateMessage">
        <source>Checking the server for new firmware.</source>
        <translation>新しいファームウェアを確認しています。</translation>
    </message>
    <message id="aboutTitle">
        <source>Lens adjustment and firmware utility</source>
        <translation>レンズ調整・ファームウェアユーティリティ</translation>
    </message>
    <message id="appName">
        <source>Varnix Utility</source>
        <translation>Varnix Utility</translation>
    </message>
    <message id="aboutWindowTitle">
        <source>About Varnix Utility</source>
        <translation>Varnix Utility について</translation>
    </message>
    <message id="aboutVersion">
        <source>Version </source>
        <translation>バージョン </translation>
    </message>
    <message id="aboutCopyright">
        <source>Copyright © Varnix. All rights reserved.</source>
        <translation>Copyright © Varnix. All rights reserved.</translation>
    </message>
    <message id="aboutBtnLicense">
        <source>Licence Agreement</source>
        <translation>使用許諾契約</translation>
    </message>
    <message id="licenseFileName">
        <source>license</source>
        <translation>license</translation>
    </message>
    <message id="updateTitle">
        <source>Firmware Update</source>
        <translation>ファームウェアアップデート</translation>
    </message>
    <message id="updateStateConnecting">
        <source>Connecting to the server…</source>
        <translation>サーバーに接続しています…</translation>
    </message>
    <message id="updateStateDownloading">
        <source>Downloading the firmware…</source>
        <translation>ファームウェアをダウンロードしています…</translation>
    </message>
    <message id="updateStateDecoding">
        <source>Checking the firmware…</source>
        <translation>ファームウェアを確認しています…</translation>
    </message>
    <message id="updateStateSending">
        <source>Writing the firmware. Do not remove the lens or the adapter.</source>
        <translation>ファームウェアを書き込んでいます。
レンズやアダプターを外さないでください。</translation>
    </message>
</context>
</TS>
