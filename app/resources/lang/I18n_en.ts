<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>BaseDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>ConfigDialog</name>
    <message>
        <source>请输入新密码</source>
        <translation>Please enter the new password</translation>
    </message>
    <message>
        <source>请输入确认密码</source>
        <translation>Please confirm the password</translation>
    </message>
    <message>
        <source>两次密码不一致，请重新输入</source>
        <translation>The two passwords differ. Please enter them again</translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation>The password is updated!</translation>
    </message>
    <message>
        <source>修改密码失败</source>
        <translation>The password could not be updated</translation>
    </message>
    <message>
        <source>切换语言后，建议重启本软件。</source>
        <translation>After a change of language, restarting the program is recommended.</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>账号信息</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>版本升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>设置页面</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>开机自动运行</source>
        <translation>Start with Windows</translation>
    </message>
    <message>
        <source>新版本提示升级</source>
        <translation>Remind me of new versions</translation>
    </message>
    <message>
        <source>显示语言</source>
        <translation>Display language</translation>
    </message>
    <message>
        <source>当前已经是最新版本！</source>
        <translation>This is the latest version!</translation>
    </message>
    <message>
        <source>版本号：20190101</source>
        <translation>Version: 20190101</translation>
    </message>
    <message>
        <source>更新时间：2019-01-01</source>
        <translation>Updated: 2019-01-01</translation>
    </message>
    <message>
        <source>当前不是最新版本，建议您升级到最新！</source>
        <translation>A newer version is out. We recommend upgrading to it!</translation>
    </message>
    <message>
        <source>20190101</source>
        <translation>20190101</translation>
    </message>
    <message>
        <source>最新版本号：</source>
        <translation>Latest version:</translation>
    </message>
    <message>
        <source>xx.xx.xxx</source>
        <translation>xx.xx.xxx</translation>
    </message>
    <message>
        <source>发布时间：</source>
        <translation>Released:</translation>
    </message>
    <message>
        <source>20xx-xx-xx </source>
        <translation>20xx-xx-xx </translation>
    </message>
    <message>
        <source>立即升级</source>
        <translation>Upgrade now</translation>
    </message>
    <message>
        <source>跳过该版本</source>
        <translation>Skip this version</translation>
    </message>
    <message>
        <source>查看帮助</source>
        <translation>View the help</translation>
    </message>
    <message>
        <source>欢迎您提出宝贵的意见和建议，请发送邮件至 support@kovatech.invalid 与我们联系。</source>
        <translation>Your comments and suggestions are welcome: write to us at support@kovatech.invalid.</translation>
    </message>
    <message>
        <source>KOVATech 科技有限公司 版权所有</source>
        <translation>Copyright KOVATech Technology Co., Ltd. All rights reserved.</translation>
    </message>
    <message>
        <source>Admin</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>请输入电脑登录密码</source>
        <translation>Enter the computer&apos;s logon password</translation>
    </message>
    <message>
        <source>确认电脑登录密码</source>
        <translation>Confirm the computer&apos;s logon password</translation>
    </message>
    <message>
        <source>更新密码</source>
        <translation>Update the password</translation>
    </message>
    <message>
        <source>注意：如果修改了电脑密码，需要在此更新电脑密码</source>
        <translation>Note: after a change of the computer&apos;s password, update it here too</translation>
    </message>
</context>
<context>
    <name>ControlCenterDialog</name>
    <message>
        <source>ControlCenterDialog</source>
        <translation>ControlCenterDialog</translation>
    </message>
    <message>
        <source>指纹管理</source>
        <translation>Fingerprints</translation>
    </message>
    <message>
        <source>其他设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>指纹启动程序：</source>
        <translation>Programs by finger:</translation>
    </message>
    <message>
        <source>指纹登录电脑：</source>
        <translation>Logon by finger:</translation>
    </message>
    <message>
        <source>指纹录入情况：</source>
        <translation>Enrolled fingers:</translation>
    </message>
    <message>
        <source>未启用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>启用指纹登录电脑</source>
        <translation>Enable fingerprint logon</translation>
    </message>
    <message>
        <source>微软雅黑</source>
        <translation>Microsoft YaHei</translation>
    </message>
    <message>
        <source>登记指纹</source>
        <translation>Enrol fingerprint</translation>
    </message>
    <message>
        <source>正在删除，请稍等...</source>
        <translation>Deleting, please wait...</translation>
    </message>
    <message>
        <source>删除指纹失败，请确认指纹仪已连接后重试</source>
        <translation>The fingerprint could not be deleted. Check that the sensor is connected and try again</translation>
    </message>
    <message>
        <source>删除指纹失败，请稍后重试</source>
        <translation>The fingerprint could not be deleted. Please try again later</translation>
    </message>
</context>
<context>
    <name>DbHelper</name>
    <message>
        <source>左手</source>
        <translation>Left </translation>
    </message>
    <message>
        <source>右手</source>
        <translation>Right </translation>
    </message>
    <message>
        <source>拇指</source>
        <translation>thumb</translation>
    </message>
    <message>
        <source>食指</source>
        <translation>index finger</translation>
    </message>
    <message>
        <source>中指</source>
        <translation>middle finger</translation>
    </message>
    <message>
        <source>无名指</source>
        <translation>ring finger</translation>
    </message>
    <message>
        <source>尾指</source>
        <translation>little finger</translation>
    </message>
</context>
<context>
    <name>EnrollDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>请按提示
在指纹采集器上轻按 3 次</source>
        <translation>Follow the tips and
press your finger on the sensor 3 times</translation>
    </message>
    <message>
        <source>左手食指</source>
        <translation>Left index finger</translation>
    </message>
    <message>
        <source>正在准备指纹仪...</source>
        <translation>Preparing the fingerprint sensor...</translation>
    </message>
    <message>
        <source>注意：请确保手指和指纹采集器表面干净</source>
        <translation>Note: make sure your finger and the sensor&apos;s surface are clean</translation>
    </message>
    <message>
        <source>第一次录入，请按手指</source>
        <translation>First press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>第二次录入，请按手指</source>
        <translation>Second press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>第三次录入，请按手指</source>
        <translation>Third press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>请离开手指</source>
        <translation>Lift your finger</translation>
    </message>
    <message>
        <source>指纹注册成功！</source>
        <translation>The fingerprint is enrolled!</translation>
    </message>
    <message>
        <source>该指纹已登记在账号%1的%2，不能重复登记。</source>
        <translation>This fingerprint is already enrolled for the account %1 (%2); it cannot be enrolled twice.</translation>
    </message>
    <message>
        <source>正在退出登记，请稍等...</source>
        <translation>Leaving the enrolment, please wait...</translation>
    </message>
</context>
<context>
    <name>IdentifyTipsDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>正在识别指纹...</source>
        <translation>Identifying the fingerprint...</translation>
    </message>
    <message>
        <source>正在打开 {N} 个软件...</source>
        <translation>Opening programs: {N}...</translation>
    </message>
    <message>
        <source>您刚才使用的手指还没有关联应用软件！</source>
        <translation>The finger you just used has no programs yet!</translation>
    </message>
    <message>
        <source>提示：关联应用软件后，
使用手指就可以直接打开手指所关联的软件哦</source>
        <translation>Tip: once programs are tied to a finger,
the finger opens them at once</translation>
    </message>
    <message>
        <source>马上关联</source>
        <translation>Add programs</translation>
    </message>
    <message>
        <source>暂时不关联</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>您刚才使用的手指还没有登记！</source>
        <translation>The finger you just used is not enrolled!</translation>
    </message>
    <message>
        <source>提示：登记手指后，
使用手指进行更快捷便利的操作：）</source>
        <translation>Tip: once a finger is enrolled,
it makes your work quicker and easier :)</translation>
    </message>
    <message>
        <source>马上登记</source>
        <translation>Enrol now</translation>
    </message>
    <message>
        <source>暂时不登记</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>请重试或者换一个手指</source>
        <translation>Please try again or use another finger</translation>
    </message>
    <message>
        <source>正在打开%1个软件</source>
        <translation>Opening programs: %1</translation>
    </message>
</context>
<context>
    <name>KitHelpers</name>
    <message>
        <source>选择文件</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>选择目录</source>
        <translation>Choose a folder</translation>
    </message>
</context>
<context>
    <name>KitInputBox</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>输入框</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>关闭倒计时 %1 s</source>
        <translation>Closes in %1 s</translation>
    </message>
</context>
<context>
    <name>KitMessageBox</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭倒计时 %1 s</source>
        <translation>Closes in %1 s</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>询问</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>MainDialog</source>
        <translation>MainDialog</translation>
    </message>
    <message>
        <source>{UserName}</source>
        <translation>{UserName}</translation>
    </message>
    <message>
        <source>请您使用登记过的指纹登录</source>
        <translation>Log on with an enrolled finger</translation>
    </message>
    <message>
        <source>使用电脑密码登录</source>
        <translation>Log on with the computer password</translation>
    </message>
    <message>
        <source>请输入电脑登录密码</source>
        <translation>Computer password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Log on</translation>
    </message>
    <message>
        <source>使用指纹登录</source>
        <translation>Log on by fingerprint</translation>
    </message>
    <message>
        <source>指纹识别中...</source>
        <translation>Identifying the fingerprint...</translation>
    </message>
    <message>
        <source>找不到该手指，请重试或换一个已录入的手指...</source>
        <translation>Finger not found. Try again or use another enrolled finger...</translation>
    </message>
    <message>
        <source>密码错误,请重新输入</source>
        <translation>Wrong password, please try again</translation>
    </message>
    <message>
        <source>无法保存您的账号信息，请稍后重试</source>
        <translation>Your account could not be saved. Please try again later</translation>
    </message>
    <message>
        <source>正在最小化，请稍等...</source>
        <translation>Minimising, please wait...</translation>
    </message>
    <message>
        <source>正在关闭，请稍等...</source>
        <translation>Closing, please wait...</translation>
    </message>
</context>
<context>
    <name>NewDeviceDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>没有检测到指纹仪设备，请插入设备</source>
        <translation>No fingerprint sensor found. Please plug one in</translation>
    </message>
    <message>
        <source>朕知道，退下</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>这是新指纹设备，是否使用该设备？</source>
        <translation>This is a new fingerprint sensor. Use it?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>无法识别该设备，请插入其他设备再试试</source>
        <translation>This device is not recognised. Please try another one</translation>
    </message>
    <message>
        <source>请插入其他设备再试试</source>
        <translation>Please plug in another device and try again</translation>
    </message>
    <message>
        <source>初始化进行中……</source>
        <translation>Setting up the sensor…</translation>
    </message>
    <message>
        <source>完成，可开始使用Tessaly！</source>
        <translation>Done. You can start using Tessaly!</translation>
    </message>
    <message>
        <source>开始体验</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>检测到设备，正在恢复……</source>
        <translation>Sensor found, restoring…</translation>
    </message>
    <message>
        <source>初始化指纹设备失败，请重新插入再试</source>
        <translation>The fingerprint sensor could not be set up. Plug it in again and retry</translation>
    </message>
    <message>
        <source>检测到设备指纹异常，正在恢复...</source>
        <translation>The sensor&apos;s fingerprints are out of step, restoring them...</translation>
    </message>
    <message>
        <source>设备对接完成，可开始使用Velorin！</source>
        <translation>The sensor is connected. You can start using Velorin!</translation>
    </message>
</context>
<context>
    <name>NoFingerTipDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>用指纹登录电脑和启动程序？</source>
        <translation>Log on to the computer and start programs with your fingerprint?</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don&apos;t remind me again</translation>
    </message>
    <message>
        <source>现在开启</source>
        <translation>Start now</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>MyLangName</source>
        <translation>English</translation>
    </message>
    <message>
        <source>数据恢复</source>
        <translation>Data recovery</translation>
    </message>
    <message>
        <source>您有旧版本的数据可以恢复，需要恢复吗？</source>
        <translation>There is data of an earlier version that can be restored. Do you want to restore it?</translation>
    </message>
    <message>
        <source>左手</source>
        <translation>Left </translation>
    </message>
    <message>
        <source>右手</source>
        <translation>Right </translation>
    </message>
    <message>
        <source>拇指</source>
        <translation>thumb</translation>
    </message>
    <message>
        <source>食指</source>
        <translation>index finger</translation>
    </message>
    <message>
        <source>中指</source>
        <translation>middle finger</translation>
    </message>
    <message>
        <source>无名指</source>
        <translation>ring finger</translation>
    </message>
    <message>
        <source>尾指</source>
        <translation>little finger</translation>
    </message>
    <message>
        <source>重新登记</source>
        <translation>Enrol again</translation>
    </message>
    <message>
        <source>删除登记</source>
        <translation>Delete enrolment</translation>
    </message>
    <message>
        <source>登记手指</source>
        <translation>Enrol finger</translation>
    </message>
</context>
<context>
    <name>StartAppAddDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>您的左手食指已可启动以下软件:</source>
        <translation>Left index finger starts these programs:</translation>
    </message>
    <message>
        <source>小贴士：把常用的软件分组，每个手指启动一组软件，大大节省您的时间，像魔法般神奇!</source>
        <translation>Tip: group the programs you use often; each finger starts one group and saves you time, like magic!</translation>
    </message>
    <message>
        <source>可选择更多软件(每个手指不超过20个软件)：</source>
        <translation>Choose more programs (at most 20 per finger):</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>您的%1已可启动以下软件:</source>
        <translation>%1 starts these programs:</translation>
    </message>
    <message>
        <source>手工添加一个程序</source>
        <translation>Add a program by hand</translation>
    </message>
    <message>
        <source>最多添加20个哟！</source>
        <translation>At most 20 programs!</translation>
    </message>
    <message>
        <source>已存在</source>
        <translation>Already in the list</translation>
    </message>
</context>
<context>
    <name>SystemTray</name>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>打开Tessaly</source>
        <translation>Open Tessaly</translation>
    </message>
</context>
<context>
    <name>UserGuideDialog</name>
    <message>
        <source>UserGuideDialog</source>
        <translation>UserGuideDialog</translation>
    </message>
    <message>
        <source>向导：1/3 验证电脑密码</source>
        <translation>Guide 1/3: verify the computer password</translation>
    </message>
    <message>
        <source>验证当前电脑登录密码，完成后可用指纹登录该电脑账号</source>
        <translation>Verify this computer&apos;s logon password; then you can log on to this account by fingerprint</translation>
    </message>
    <message>
        <source>验证电脑密码</source>
        <translation>Verify the computer password</translation>
    </message>
    <message>
        <source>{UserName}</source>
        <translation>{UserName}</translation>
    </message>
    <message>
        <source>请输入电脑登录密码</source>
        <translation>Enter the computer&apos;s logon password</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>向导：2/3 选择手指</source>
        <translation>Guide 2/3: choose a finger</translation>
    </message>
    <message>
        <source>选择要登记指纹的手指，请按实际的情况登录，方便后续使用</source>
        <translation>Choose the finger to enrol: pick one you will really use</translation>
    </message>
    <message>
        <source>选择手指</source>
        <translation>Choose a finger</translation>
    </message>
    <message>
        <source>向导：3/3 登记手指指纹</source>
        <translation>Guide 3/3: enrol the finger</translation>
    </message>
    <message>
        <source>采集三次完成手指登记，非常便捷！</source>
        <translation>Three presses and the finger is enrolled. Easy!</translation>
    </message>
    <message>
        <source>请按提示
在指纹采集器上轻按 3 次</source>
        <translation>Follow the tips and
press your finger on the sensor 3 times</translation>
    </message>
    <message>
        <source>左手食指</source>
        <translation>Left index finger</translation>
    </message>
    <message>
        <source>正在准备指纹仪...</source>
        <translation>Preparing the fingerprint sensor...</translation>
    </message>
    <message>
        <source>注意：请确保手指和指纹采集器表面干净</source>
        <translation>Note: make sure your finger and the sensor&apos;s surface are clean</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>登记成功！</source>
        <translation>Enrolled!</translation>
    </message>
    <message>
        <source>现在试试指纹登录电脑</source>
        <translation>Try finger logon now</translation>
    </message>
    <message>
        <source>探索更多功能</source>
        <translation>Explore more</translation>
    </message>
    <message>
        <source>指纹登录电脑成功！（这个页面暂时没有用到）</source>
        <translation>Logged on by fingerprint! (this page is not used yet)</translation>
    </message>
    <message>
        <source>登录管理后台，探索更多功能！！</source>
        <translation>Open the control centre for more!!</translation>
    </message>
    <message>
        <source>未启用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>登记指纹</source>
        <translation>Enrol fingerprint</translation>
    </message>
    <message>
        <source>您还未使用密码来进入电脑，请先设置。此处使用与电脑相同的账号和密码。</source>
        <translation>This account has no password yet: set one first. Use the computer&apos;s own account and password here.</translation>
    </message>
    <message>
        <source>请输入当前电脑账号密码。</source>
        <translation>Enter this computer account&apos;s password.</translation>
    </message>
    <message>
        <source>密码错误,请重新输入</source>
        <translation>Wrong password, please try again</translation>
    </message>
    <message>
        <source>账号信息未能保存，请重新验证电脑密码。</source>
        <translation>The account could not be saved. Please verify the computer password again.</translation>
    </message>
    <message>
        <source>第一次录入，请按手指</source>
        <translation>First press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>第二次录入，请按手指</source>
        <translation>Second press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>第三次录入，请按手指</source>
        <translation>Third press: lay your finger on the sensor</translation>
    </message>
    <message>
        <source>请离开手指</source>
        <translation>Lift your finger</translation>
    </message>
    <message>
        <source>指纹注册成功！</source>
        <translation>The fingerprint is enrolled!</translation>
    </message>
    <message>
        <source>该指纹已登记在账号%1的%2，不能重复登记。</source>
        <translation>This fingerprint is already enrolled for the account %1 (%2); it cannot be enrolled twice.</translation>
    </message>
    <message>
        <source>指纹未能保存，请点击“取消”后重新登记。</source>
        <translation>The fingerprint was not saved. Click “Cancel” and enrol again.</translation>
    </message>
</context>
</TS>
